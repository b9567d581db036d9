// The routing of Open: the first bytes choose the reader, which then gets
// the whole input; a file no reader takes gets its message instead.
#include "formats/registry.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    int16_t fallback = size ? int16_t(1 + data[0] % 6) : 1;
    fuzz::Window().Read8Bit = size > 1 ? data[size - 1] & 1 : 0;
    if (const FormatRow* row = FormatRowOf(DetectFileFormat(path, fallback))) {
        fuzz::LoadAndCheck(row->LoadOperation, row->Read, path);
    } else {
        ReportUnreadableFile(path);
        fuzz::ForgetRecords();
    }
    return 0;
}
