// Private profile files: the text format of sections and "key=value" lines
// in which Orvik keeps its options, and the three calls that read and write
// them with the window system's semantics.
//
// - A section begins with a line "[name]"; its keys follow, one per line, as
//   "key=value". Names are matched without regard to case (ASCII), with the
//   blanks around them ignored; blanks around a value are dropped too, and a
//   value enclosed in a pair of double or single quotes loses them.
// - Only the first section of a name counts, and within it only the first
//   line of a key: later duplicates are never read and never changed.
// - Lines that are neither a section header nor "key=value" (comments after
//   ';', blank lines, a key without '=', any garbage) name nothing and are
//   kept as they are when the file is rewritten. LF, CRLF and lone CR line
//   ends are all read (a rewrite ends every line in LF), a UTF-8 byte-order
//   mark before the first line is dropped, a missing final newline is fine,
//   and every byte value is accepted; a value ends at a zero byte, as a text
//   returned in a buffer does.
// - One file at a time is held in a cached copy. Writes change the copy; the
//   copy reaches the disk when the call with section, key and value all null
//   flushes it, or when another file is read or written first. A flush saves
//   through SafeOutputFile (core/file_io.h), so the file on disk is always
//   either the old one or the new one, whole, and a link, a device, the
//   owner and the permissions are treated as for every saved picture.
// - A clean copy whose file changed on disk since it was read is read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Copies the value of key in section into out, at most size - 1 characters
// (as a zero-terminated buffer of size bytes would hold them), and returns
// its length; an absent key (or section, or file) gives defaultText, cut the
// same way.
size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultText, std::string& out,
                               size_t size, const std::string& path);

// The decimal number that the key's value begins with (an optional sign and
// digits; 0 when it begins with neither); defaultValue when the key is
// absent or its value empty. Numbers beyond 32 bits saturate.
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const std::string& path);

// Sets key in section to value, adding the section (at the end of the file)
// and the key (after the section's last line that names something) when
// missing. A null value deletes the key; a null key deletes the first
// section of that name with all its lines. All three null: flush the cached
// copy to disk (see above). Returns false when nothing could be changed or
// the flush failed.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& path);

// The in-memory counterpart of deleting the file: the cached copy of path
// becomes empty (a file of nothing), and the next flush replaces the file on
// disk with whatever has been written since, in one step. Until then the
// file on disk is untouched.
void BeginPrivateProfileRewrite(const std::string& path);
