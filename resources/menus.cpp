// The menu bar "ORVIK_MAIN", the one-item busy menus and the accelerator
// table "OrvikMainAccel".
#include <map>

#include "platform/resources.h"
#include "platform/types.h"

namespace plat {

namespace {

MenuItem Item(const char* text, int id) {
    MenuItem m;
    m.Text = text;
    m.Id = id;
    return m;
}
MenuItem Separator() {
    MenuItem m;
    m.Separator = true;
    return m;
}
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
    MenuItem m;
    m.Text = text;
    m.Popup = std::make_shared<Menu>();
    m.Popup->Items = std::move(items);
    return m;
}

std::unique_ptr<Menu> MainMenu() {
    auto m = std::make_unique<Menu>();
    m->Items = {
        Popup("&File", {
            Item("&Open...", 24330),
            Item("&Save", 24333),
            Item("Save &as...", 24334),
            Separator(),
            Item("&Delete...", 1059),
            Item("&Print", 1068),
            Item("P&rinter setup...", 1069),
            Separator(),
            Item("E&xit", 24340),
        }),
        Popup("&Edit", {
            Item("Cu&t\tShift+Del", 24320),
            Item("&Copy\tCtr+Ins", 24321),
            Item("&Paste\tShift+Ins", 24322),
            Item("&Delete\tCtr+Del", 1026),
            Separator(),
            Item("C&rop", 1039),
            Item("Re&size...\tCtr+R", 1030),
            Item("Flip &Horizontal!", 1041),
            Item("Flip &Vertical!", 1040),
            Item("Rotate Clock&Wise!", 1048),
            Item("Rot Co&unterClkWs!", 1047),
            Separator(),
            Item("GraySca&le...", 1062),
            Item("&Negative...", 1082),
            Item("HSV Ad&just...", 1029),
            Item("&YCbCr Adjust...", 1079),
            Item("Color &Balance...", 1027),
            Item("Contrast &Enhance...", 1028),
            Item("&Gamma Correction...", 1060),
            Item("&Interactive RGB...", 1091),
        }),
        Popup("&Options", {
            Item("&8-bit Bitmap", 1042),
            Item("&Write 1&&4 bit Bitmaps", 1056),
            Item("&Auto-resize", 1025),
            Item("Show Scroll &Bars", 1061),
            Separator(),
            Popup("&Use system colors:", {
                Item("&Never", 1077),
                Item("&While focused", 1078),
            }),
            Popup("&Fit on load:", {
                Item("&Never", 1073),
                Item("to &Shrink", 1074),
                Item("to &Enlarge", 1075),
                Item("&Always", 1076),
            }),
            Popup("&Place window at:", {
                Item("&Same\tCtr+S", 1063),
                Item("&Left&&Top\tCtr+Home", 1064),
                Item("Left&&&Bottom\tCtr+End", 1065),
                Item("&Right&&Top\tCtr+PgUp", 1066),
                Item("Right&&Bo&ttom\tCtr+PgDn", 1067),
                Item("&Center\tCtr+C", 1072),
            }),
            Popup("&Drop to: Slideshow", {
                Item("&Slideshow", 1050),
                Item("&Compress", 1051),
                Item("&Printer", 1070),
            }),
            Separator(),
            Item("&JPEG Options...", 1045),
            Item("&Slideshow Options...", 1046),
            Item("P&rinter Options...", 1071),
            Item("&Memory Options...", 1081),
            Separator(),
            Item("&Load all Options!", 1054),
            Item("Sa&ve all Options!", 1044),
            Item("Default &Options!", 1055),
        }),
        Popup("&Help", {
            Item("&Contents", 1057),
            Separator(),
            Item("&About Orvik", 1024),
        }),
    };
    return m;
}

std::unique_ptr<Menu> BusyMenu(const char* text) {
    auto m = std::make_unique<Menu>();
    m->Items = {Item(text, 1058)};
    return m;
}

}  // namespace

std::unique_ptr<Menu> LoadMenuResource(const std::string& name) {
    if (name == "ORVIK_MAIN") return MainMenu();
    static const std::map<std::string, const char*> busy = {
        {"LOAD_MENU", "&Loading (click here to cancel)..."},
        {"SAVE_MENU", "&Saving (click here to cancel)..."},
        {"COMPRESS_MENU", "&Compressing (click here to cancel)..."},
        {"PRINT_MENU", "&Printing (click here to cancel)..."},
        {"PAUSE_MENU", "&Pausing (click here to cancel)..."},
    };
    auto it = busy.find(name);
    if (it == busy.end()) return nullptr;
    return BusyMenu(it->second);
}

const std::vector<Accelerator>* LoadAcceleratorResource(const std::string& name) {
    if (name != "OrvikMainAccel") return nullptr;
    auto vk = [](int key, int cmd, bool ctrl = false, bool shift = false) {
        Accelerator a;
        a.Key = key;
        a.Command = cmd;
        a.Control = ctrl;
        a.Shift = shift;
        return a;
    };
    auto ch = [](int code, int cmd) {
        Accelerator a;
        a.Key = code;
        a.Char = true;
        a.Command = cmd;
        return a;
    };
    static const std::vector<Accelerator> table = {
        vk(VK_PRIOR, 1083), vk(VK_NEXT, 1084), vk(VK_HOME, 1085), vk(VK_END, 1086),
        vk(VK_UP, 1087), vk(VK_DOWN, 1088), vk(VK_LEFT, 1089), vk(VK_RIGHT, 1090),
        vk(VK_DELETE, 1026, true), vk(VK_INSERT, 24321, true), vk(VK_INSERT, 24322, false, true),
        vk(VK_DELETE, 24320, false, true),
        ch(0x12, 1030), ch(0x03, 1072), ch(0x13, 1063),
        vk(VK_HOME, 1064, true), vk(VK_PRIOR, 1066, true), vk(VK_END, 1065, true), vk(VK_NEXT, 1067, true),
    };
    return &table;
}

}  // namespace plat
