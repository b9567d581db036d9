// What the viewer's command line names. The rule it has always had stands first: the
// arguments joined by blanks are one path, so an unquoted name with blanks
// opens. Beside it, what users of other viewers type: several pictures
// (`orvik a.jpg b.jpg`, when each exists and their joined name does not),
// stepped through with Space and Backspace as the folder would be; file://
// URIs, as file managers and browsers hand them over; and a folder, which
// opens its first picture in the folder's order.
#pragma once

#include <string>
#include <vector>

struct CommandLinePictures {
    std::string First;               // the path to load first (empty: nothing)
    std::vector<std::string> List;   // two or more: the pictures named, in order
};

CommandLinePictures ResolveCommandLine(const std::vector<std::string>& args);

// A file:// URI as a path: its escapes decoded as bytes, a host of
// localhost (or none) dropped. Anything else is returned as it is.
std::string PathOfFileUri(const std::string& arg);

// The pictures named on the command line, when there were several; Space
// and Backspace step through them while one of them is shown.
extern std::vector<std::string> CommandLineFiles;
