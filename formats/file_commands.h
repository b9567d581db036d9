// The common file dialogs as the File commands use them, and the dispatch of
// a format code to its reader or writer under the matching operation kind.
// The commands themselves (Open, Save, Save as) and EnterFileDirectory are
// members of TViewerWindow, defined in file_commands.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace plat {
class TWindow;
}

// Shows the Open (or Save As) dialog. file holds the text for the name box;
// when initialDirectory is not empty only its name part is shown, so that
// the box holds a bare pattern such as "*.jpg". filters and filterIndex
// (1-based, in and out) and fileTitle may be null. On OK file receives the
// chosen path (made absolute against the dialog's directory), fileTitle its
// name part and filterIndex the chosen filter, and the result is true; on
// Cancel nothing changes.
bool ChooseOpenFile(plat::TWindow* owner, std::string& file, const std::string& title,
                    const std::vector<plat::FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                    const std::string& initialDirectory);
// The same for saving: the dialog asks before overwriting, the directory must
// exist, and no extension is added to a name typed without one.
bool ChooseSaveFile(plat::TWindow* owner, std::string& file, const std::string& title,
                    const std::vector<plat::FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                    const std::string& initialDirectory);

// Sets the operation kind of the format's reader and runs it on path; the
// reader's result. A code outside 1 to 5 reads nothing and returns 0.
int16_t ReadImageFile(int16_t format, const std::string& path);
// Sets the operation kind of the format's writer and writes the image to
// path (2 the Windows, 3 the OS/2 BMP variant); the writer's result.
int16_t WriteImageFile(int16_t format, const std::string& path);

// The path made absolute against base (the current directory when base is
// empty) and put in normal form; the window changes its current directory
// as files open, so every path it keeps must stand on its own.
std::string AbsolutePath(const std::string& path, const std::string& base = std::string());
