#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/paths.h"

bool InputFile::Open(const std::string& path) {
    Close();
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_) return false;
    struct stat st;
    if (fstat(fileno(f_), &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    size_ = int64_t(st.st_size);
    // Codecs read row by row; a large buffer keeps that to few system calls.
    std::setvbuf(f_, nullptr, _IOFBF, 256 << 10);
    return true;
}

void InputFile::Close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    size_ = 0;
}

size_t InputFile::Read(void* buffer, size_t n) { return f_ && n ? std::fread(buffer, 1, n, f_) : 0; }

int InputFile::Get() { return f_ ? std::getc(f_) : -1; }

bool InputFile::Seek(int64_t offset) { return f_ && offset >= 0 && fseeko(f_, off_t(offset), SEEK_SET) == 0; }

int64_t InputFile::Tell() const { return f_ ? int64_t(ftello(f_)) : -1; }

bool SafeOutputFile::Create(const std::string& target) {
    Discard();
    target_ = target;
    std::string dir = DirectoryPart(target);
    std::string name = FileNamePart(target);
    if (name.empty()) return false;
    std::string pattern = dir + "." + name + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    temp_ = buf.data();
    f_ = fdopen(fd, "wb");
    if (!f_) {
        close(fd);
        unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    // A large buffer: the writers hand over rows, the disk wants big writes.
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    written_ = 0;
    failed_ = false;
    return true;
}

bool SafeOutputFile::Write(const void* data, size_t n) {
    if (!f_ || failed_) return false;
    if (n && std::fwrite(data, 1, n, f_) != n) {
        failed_ = true;
        return false;
    }
    written_ += int64_t(n);
    return true;
}

bool SafeOutputFile::Commit() {
    if (!f_) return false;
    bool ok = !failed_ && std::fflush(f_) == 0;
    // New files get the permissions the user's umask gives; a replaced file keeps its own.
    struct stat st;
    mode_t mode;
    if (stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // Replacing a file: its new content must be on disk before the
        // rename makes it the only copy, or a crash could leave nothing.
        if (ok) ok = fsync(fileno(f_)) == 0;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (ok) (void)fchmod(fileno(f_), mode);
    ok = (std::fclose(f_) == 0) && ok;
    f_ = nullptr;
    if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

void SafeOutputFile::Discard() {
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}
