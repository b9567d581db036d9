// The common file dialogs as the File commands use them. The commands
// themselves (Open, Save, Save as) and EnterFileDirectory are members of
// TViewerWindow, defined in file_commands.cpp.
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
// Cancel nothing changes. shownFirst (1-based, 0 for none) is a filter the
// dialog lists before the others; the indexes keep their meaning.
bool ChooseOpenFile(plat::TWindow* owner, std::string& file, const std::string& title,
                    const std::vector<plat::FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                    const std::string& initialDirectory, int shownFirst = 0);
// The same for saving: the dialog asks before overwriting, the directory must
// exist, and no extension is added to a name typed without one.
bool ChooseSaveFile(plat::TWindow* owner, std::string& file, const std::string& title,
                    const std::vector<plat::FileFilter>* filters, int16_t* filterIndex, std::string* fileTitle,
                    const std::string& initialDirectory);
