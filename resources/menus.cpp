// The menu bar "ORVIK_MAIN", the one-item busy menus and the accelerator
// table "OrvikMainAccel".
#include <map>

#include "resources/command_ids.h"
#include "platform/resources.h"
#include "platform/types.h"

namespace plat {

namespace {

// Turns resource names into menus and key bindings built in code. Small helpers make single menu
// items, which nest into a tree of popups; the two load functions look a name up and answer null
// for one they don't know. Menus and keys meet only in the command ids: an item's shortcut text
// binds nothing, and the key works because the accelerator table holds an entry with the same id.
// Menus are built afresh for each call and owned by the caller, while the accelerator table is one
// shared constant.
MenuItem Item(const char* text, int id) {
    MenuItem m;
    m.Text = text;
    m.Id = id;
    return m;
}
// Text and Id stay as MenuItem initialises them, so the flag alone marks the item as a dividing
// line.
MenuItem Separator() {
    MenuItem m;
    m.Separator = true;
    return m;
}
// A popup gets no command id of its own; choosing something in it sends the id of the inner item.
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
    MenuItem m;
    m.Text = text;
    // Shared ownership lets a MenuItem be copied, which the braced lists below do with their
    // elements. Copies of a popup item point to the same submenu, so a change made through one
    // copy shows in the other.
    m.Popup = std::make_shared<Menu>();
    m.Popup->Items = std::move(items);
    return m;
}

// In the texts "&" marks the mnemonic letter, "&&" shows a plain ampersand, and what follows the
// tab is the shortcut column. "Left&&&Bottom" thus reads "Left&Bottom" with B as its mnemonic.
std::unique_ptr<Menu> MainMenu() {
    auto m = std::make_unique<Menu>();
    // Mnemonics are distinct within each popup and along the bar, so a new item needs a letter its
    // own popup doesn't use yet. A shortcut changed here must be changed in the accelerator table
    // too, or the menu will announce a key that does something else.
    m->Items = {
        Popup("&File", {
            Item("&Open...", CmFileOpen),
            Item("&Save", CmFileSave),
            Item("Save &as...", CmFileSaveAs),
            Separator(),
            Item("&Delete...", CmFileDelete),
            Item("&Print", CmPrint),
            Item("P&rinter setup...", CmPrinterSetup),
            Separator(),
            Item("&Next picture\tSpace", CmNextPicture),
            Item("Pre&vious picture\tBackspace", CmPreviousPicture),
            Item("Picture &information...\tI", CmPictureInfo),
            Separator(),
            Popup("Recent &files", {Item("(none)", CmRecentNone)}),
            Separator(),
            Item("E&xit", CmExit),
        }),
        Popup("&Edit", {
            Item("Cu&t\tShift+Del", CmEditCut),
            Item("&Copy\tCtr+Ins", CmEditCopy),
            Item("&Paste\tShift+Ins", CmEditPaste),
            Item("&Delete\tCtr+Del", CmEditDelete),
            Separator(),
            Item("C&rop", CmCrop),
            Item("Re&size...\tCtr+R", CmResize),
            Item("Flip &Horizontal!", CmFlipHorizontal),
            Item("Flip &Vertical!", CmFlipVertical),
            Item("Rotate Clock&Wise!", CmRotateClockwise),
            Item("Rot Co&unterClkWs!", CmRotateCounterClockwise),
            Separator(),
            Item("GraySca&le...", CmGrayScale),
            Item("&Negative...", CmNegative),
            Item("HSV Ad&just...", CmHSVAdjust),
            Item("&YCbCr Adjust...", CmYCbCrAdjust),
            Item("Color &Balance...", CmColorBalance),
            Item("Contrast &Enhance...", CmContrastEnhance),
            Item("&Gamma Correction...", CmGammaCorrection),
            Item("&Interactive RGB...", CmInteractiveRGB),
            // The window names the step in each when the menu opens. Every
            // letter of "Redo" and the others of "Undo" already mark another
            // item of this menu.
            Separator(),
            Item("Und&o\tCtrl+Z", CmUndo),
            Item("Redo\tCtrl+Y", CmRedo),
        }),
        Popup("&Options", {
            Item("&8-bit Bitmap", CmToggle8Bit),
            Item("&Write 1&&4 bit Bitmaps", CmWrite14Bmps),
            Item("&Auto-resize", CmAutoResize),
            Item("Show Scroll &Bars", CmShowScrollBars),
            Separator(),
            Popup("&Use system colors:", {
                Item("&Never", CmSysColorsNever),
                Item("&While focused", CmSysColorsFocused),
            }),
            Popup("&Fit on load:", {
                Item("&Never", CmFitNever),
                Item("to &Shrink", CmFitShrink),
                Item("to &Enlarge", CmFitEnlarge),
                Item("&Always", CmFitAlways),
                Item("Fit the &view", CmFitView),
            }),
            Popup("&Place window at:", {
                Item("&Same\tCtr+S", CmPlaceSame),
                Item("&Left&&Top\tCtr+Home", CmPlaceLeftTop),
                Item("Left&&&Bottom\tCtr+End", CmPlaceLeftBottom),
                Item("&Right&&Top\tCtr+PgUp", CmPlaceRightTop),
                Item("Right&&Bo&ttom\tCtr+PgDn", CmPlaceRightBottom),
                Item("&Center\tCtr+C", CmPlaceCenter),
            }),
            Popup("&Drop to: Slideshow", {
                Item("&Slideshow", CmDropSlideshow),
                Item("&Compress", CmDropCompress),
                Item("&Printer", CmDropPrinter),
                // Makes one picture of thumbnails of the dropped files.
                Item("Con&tact Sheet", CmDropContactSheet),
            }),
            Item("Au&to-rotate photos", CmAutoOrient),
            Item("True &colors (color profiles)", CmColorProfiles),
            Separator(),
            Item("&JPEG Options...", CmJpegOptions),
            Item("&Slideshow Options...", CmSlideshowOptions),
            Item("P&rinter Options...", CmPrinterOptions),
            Item("&Memory Options...", CmMemoryOptions),
            Separator(),
            Item("&Load all Options!", CmLoadSettings),
            Item("Sa&ve all Options!", CmSaveSettings),
            Item("Default &Options!", CmDefaultSettings),
        }),
        Popup("&Help", {
            Item("&Contents", CmHelp),
            Separator(),
            Item("&About Orvik", CmAbout),
        }),
        Popup("&View", {
            Item("Zoom &in\t+", CmZoomIn),
            Item("Zoom &out\t-", CmZoomOut),
            Item("&Actual size\t1", CmZoomActual),
            Item("&Fit to window\tF", CmZoomFit),
            Separator(),
            Item("F&ull screen\tF11", CmFullScreen),
            Separator(),
            Item("&Play or pause animation\tCtrl+Space", CmAnimationPause),
            Item("Ne&xt frame\t.", CmNextFrame),
            Item("Pre&vious frame\t,", CmPreviousFrame),
            Item("Next pa&ge\tShift+PgDn", CmNextPage),
            Item("Previous pag&e\tShift+PgUp", CmPreviousPage),
        }),
    };
    return m;
}

// The text is itself the item on the top level, with no popup under it, so choosing it sends
// CmCancelOperation directly. The same id serves whichever operation is running.
std::unique_ptr<Menu> BusyMenu(const char* text) {
    auto m = std::make_unique<Menu>();
    m->Items = {Item(text, CmCancelOperation)};
    return m;
}

}  // namespace

// Names are compared exactly, including case. The caller gets a separate tree each time, so
// changing item texts in one menu doesn't reach a menu loaded later.
std::unique_ptr<Menu> LoadMenuResource(const std::string& name) {
    if (name == "ORVIK_MAIN") return MainMenu();
    // Built on the first call that gets past the main menu's name, then reused. The values point
    // to string literals, which last as long as the program.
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

// The result belongs to this function: callers read it and must not delete it.
const std::vector<Accelerator>* LoadAcceleratorResource(const std::string& name) {
    if (name != "OrvikMainAccel") return nullptr;
    // Entries by virtual key. Control comes before shift, so a Shift-only binding has to spell out
    // the false: VK_INSERT with false, true is Shift+Ins, while a single true makes it Ctrl+Ins.
    auto vk = [](int key, int cmd, bool ctrl = false, bool shift = false) {
        Accelerator a;
        a.Key = key;
        a.Command = cmd;
        a.Control = ctrl;
        a.Shift = shift;
        return a;
    };
    // Entries by character code, with no modifier flags set. Case matters in a code, which is why
    // the letter commands are listed twice, as 'f' and 'F'.
    auto ch = [](int code, int cmd) {
        Accelerator a;
        a.Key = code;
        a.Char = true;
        a.Command = cmd;
        return a;
    };
    // The same key may appear several times, told apart by its modifiers: VK_PRIOR alone is
    // CmKeyPageUp, with Ctrl CmPlaceRightTop, with Shift CmPreviousPage. Control characters stand
    // for Ctrl plus a letter by its place in the alphabet: 0x12 is 18, Ctrl+R; 0x03 is Ctrl+C,
    // which centres the window, as copying is on Ctrl+Ins; 0x13 is 19, Ctrl+S. Some commands, such
    // as CmLeaveFullScreen on Escape, have a key here but no menu item.
    static const std::vector<Accelerator> table = {
        vk(VK_PRIOR, CmKeyPageUp), vk(VK_NEXT, CmKeyPageDown), vk(VK_HOME, CmKeyHome), vk(VK_END, CmKeyEnd),
        vk(VK_UP, CmKeyUp), vk(VK_DOWN, CmKeyDown), vk(VK_LEFT, CmKeyLeft), vk(VK_RIGHT, CmKeyRight),
        vk(VK_DELETE, CmEditDelete, true), vk(VK_INSERT, CmEditCopy, true), vk(VK_INSERT, CmEditPaste, false, true),
        vk(VK_DELETE, CmEditCut, false, true),
        ch(0x12, CmResize), ch(0x03, CmPlaceCenter), ch(0x13, CmPlaceSame),
        vk(VK_HOME, CmPlaceLeftTop, true), vk(VK_PRIOR, CmPlaceRightTop, true), vk(VK_END, CmPlaceLeftBottom, true), vk(VK_NEXT, CmPlaceRightBottom, true),
        // The folder's pictures, as in other viewers.
        vk(VK_SPACE, CmNextPicture), vk(VK_BACK, CmPreviousPicture),
        vk(VK_MEDIA_NEXT_TRACK, CmNextPicture), vk(VK_MEDIA_PREV_TRACK, CmPreviousPicture),
        // The view scale and full screen, as other viewers have them.
        ch('+', CmZoomIn), ch('=', CmZoomIn), ch('-', CmZoomOut), ch('1', CmZoomActual), ch('f', CmZoomFit),
        ch('F', CmZoomFit), vk('0', CmZoomFit, true), vk(VK_F11, CmFullScreen), vk(VK_ESCAPE, CmLeaveFullScreen),
        // Animations and pages.
        vk(VK_SPACE, CmAnimationPause, true), ch('.', CmNextFrame), ch(',', CmPreviousFrame),
        vk(VK_NEXT, CmNextPage, false, true), vk(VK_PRIOR, CmPreviousPage, false, true),
        // What the picture is.
        ch('i', CmPictureInfo), ch('I', CmPictureInfo),
        vk('Z', CmUndo, true), vk('Z', CmRedo, true, true), vk('Y', CmRedo, true),
    };
    // The address stays valid after the return because the table is static.
    return &table;
}

}  // namespace plat
