// The live menu model. Menus are loaded from resources as fresh copies and
// changed by position or by command id, as the program's menu code expects;
// the Qt backend mirrors the model into its menu bar, the headless backend
// lets tests read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct Menu;

struct MenuItem {
    std::string Text;            // with '&' mnemonics and "\t" before the accelerator text
    int Id = 0;                  // command id; 0 for popups and separators
    bool Separator = false;
    bool Grayed = false;
    bool Disabled = false;
    bool Checked = false;
    std::shared_ptr<Menu> Popup; // set for popup items
};

struct Menu {
    std::vector<MenuItem> Items;

    // Lookups that descend into popups, as the window system's by-command
    // calls do. Return null when the id is absent.
    MenuItem* FindCommand(int id);
    const MenuItem* FindCommand(int id) const;
    // Popup at a position of this menu, or null.
    Menu* SubMenu(int position);
    int ItemCount() const { return int(Items.size()); }
};

// Window-system style menu operations. Flags are the MF_ values of types.h.
// Each returns false when the item does not exist (the call then changes
// nothing), and for EnableMenuItem/CheckMenuItem the call style of the
// window system: flags select by command or by position.
bool ModifyMenu(Menu& menu, int item, uint32_t flags, const std::string& text);
bool EnableMenuItem(Menu& menu, int item, uint32_t flags);
bool CheckMenuItem(Menu& menu, int item, uint32_t flags);
uint32_t GetMenuState(const Menu& menu, int id);   // MF_ flags, or 0xFFFFFFFF when absent

// The text of a menu item as a user reads it: mnemonic ampersands removed
// ("&&" stays one '&') and the accelerator text after '\t' dropped.
std::string PlainMenuText(const std::string& text);

}  // namespace plat
