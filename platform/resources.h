// What the platform needs from the program's resources: menus and
// accelerator tables by name, dialog templates by name, the icon. The data
// lives in resources/; the platform only reads it through these calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/types.h"

namespace plat {

struct Accelerator {
    int Key = 0;            // virtual key, or the character code when Char is set
    bool Char = false;      // a character accelerator (such as 0x12 for Ctrl+R)
    bool Control = false;   // modifiers of a virtual-key accelerator
    bool Shift = false;
    bool Alt = false;
    int Command = 0;
};

// Frame is a black rectangle; Icon shows the icon resource named by Text.
enum class ControlKind { Static, Button, DefButton, CheckBox, RadioButton, GroupBox, Edit, ScrollBarH, ScrollBarV, Frame, Icon };

// One control of a dialog template, its rectangle in dialog units.
struct ControlTemplate {
    ControlKind Kind = ControlKind::Static;
    int Id = -1;
    std::string Text;
    int X = 0, Y = 0, Cx = 0, Cy = 0;
    bool Group = false;     // starts a group (of radio buttons, for the keyboard)
    bool Right = false;     // right-aligned static text
    bool Center = false;    // centred static text
    bool Auto = false;      // an automatic check box: a click toggles it
};

struct DialogTemplate {
    std::string Name;
    std::string Caption;
    int X = 0, Y = 0, Cx = 0, Cy = 0;   // dialog units
    std::vector<ControlTemplate> Controls;
    const ControlTemplate* Find(int id) const;
};

// Provided by resources/.
std::unique_ptr<Menu> LoadMenuResource(const std::string& name);          // null when unknown
const std::vector<Accelerator>* LoadAcceleratorResource(const std::string& name);
const DialogTemplate* LoadDialogResource(const std::string& name);
std::vector<std::string> DialogResourceNames();
// The icon as 32-bit ARGB pixels, row 0 at the top.
struct IconImage { int Width = 0, Height = 0; std::vector<uint32_t> Pixels; };
const IconImage* LoadIconResource(const std::string& name);
// The same icon drawn at size x size pixels (the window system's icon sizes:
// a desktop picks the one it shows in a panel, a switcher or a title bar).
const IconImage* LoadIconResource(const std::string& name, int size);
// The sizes the icon is offered in, smallest first.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace plat
