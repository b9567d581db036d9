// The order of names in a folder as a file manager shows it, for the next
// and previous picture of the current file's folder.
#pragma once

#include <string>
#include <vector>

// Natural order: runs of digits compare by their number ("img2" before
// "img10"), everything else by letter without regard to case; names that
// are alike in that order fall back to plain byte order, so the order is
// total and the same on every run.
bool NaturalLess(const std::string& a, const std::string& b);

// The pictures of a folder, in natural order: its files (links to files
// included) that a reader takes by their first bytes, hidden files left out.
std::vector<std::string> FolderPictures(const std::string& directory);
