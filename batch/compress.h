// The compress batch's naming rules, shared with the command-line converter.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The JPEG file written for a dropped file: beside it, its name with the
// extension ".jpg" in place of its own (added when it has none). A name
// whose extension is ".jpg" in any case is its own output and is rewritten,
// so "x.JPG" stays "x.JPG". A leading dot starts a hidden name, not an
// extension.
std::string CompressedName(const std::string& path);

// The files of one drop as they were when it arrived, to tell whether an
// output would replace another of them (a.jpg for a.bmp when both were
// dropped): writing it would lose that other picture, whichever of the two
// the batch reads first. Files are told apart as the system does (a link
// and its target are one file).
class DroppedFiles {
public:
    explicit DroppedFiles(const std::vector<std::string>& paths);
    // The index of another dropped file that file i's output would replace
    // now, or -1.
    long ReplacedBy(size_t i) const;

private:
    using FileId = std::pair<uint64_t, uint64_t>;   // device, inode
    std::vector<std::string> paths_;
    std::vector<FileId> ids_;                        // {0, 0} for a file that is not there
    // By the file as it was, and by name: a rewritten file (x.jpg) is a new
    // file under its old name.
    std::map<FileId, size_t> byId_;
    std::map<std::string, size_t> byName_;
};

// The message that refuses such a file.
std::string ReplacesDroppedFileText(const std::string& source, const std::string& other);
