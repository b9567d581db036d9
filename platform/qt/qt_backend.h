// Starting the Qt backend. This header names no Qt type, so that the
// program's main() stays free of Qt.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Creates the Qt application and installs the Qt backend. Qt's own options
// are taken from argv; the remaining arguments (without the program name)
// are returned.
std::vector<std::string> StartQtBackend(int& argc, char** argv);
void StopQtBackend();

}  // namespace plat
