// Menu model operations with the window system's by-position and
// by-command semantics.
#include "platform/menu.h"

#include "platform/types.h"

namespace plat {

// Finds items in a tree of menus and reads or rewrites their text and state. The changing calls
// share Locate, which picks an item by position or by command id, and they return false when it
// finds none. By id, the search runs depth first in item order, so the first match wins when an id
// occurs twice. The pointers lead into the Items vectors and last only until such a vector is
// resized.
MenuItem* Menu::FindCommand(int id) {
    for (auto& item : Items) {
        if (!item.Popup && !item.Separator && item.Id == id) return &item;
        if (item.Popup)
            if (MenuItem* found = item.Popup->FindCommand(id)) return found;
    }
    return nullptr;
}

const MenuItem* Menu::FindCommand(int id) const { return const_cast<Menu*>(this)->FindCommand(id); }

Menu* Menu::SubMenu(int position) {
    if (position < 0 || position >= ItemCount()) return nullptr;
    return Items[size_t(position)].Popup.get();
}

static MenuItem* Locate(Menu& menu, int item, uint32_t flags) {
    // A position counts the items of this one menu, popups and separators included; nothing below
    // it is searched.
    if (flags & MF_BYPOSITION) {
        if (item < 0 || item >= menu.ItemCount()) return nullptr;
        return &menu.Items[size_t(item)];
    }
    return menu.FindCommand(item);
}

bool ModifyMenu(Menu& menu, int item, uint32_t flags, const std::string& text) {
    MenuItem* m = Locate(menu, item, flags);
    if (!m) return false;
    m->Text = text;
    m->Grayed = flags & MF_GRAYED;
    m->Disabled = flags & MF_DISABLED;
    m->Checked = flags & MF_CHECKED;
    return true;
}

bool EnableMenuItem(Menu& menu, int item, uint32_t flags) {
    MenuItem* m = Locate(menu, item, flags);
    if (!m) return false;
    // Both states are overwritten together: flags with only MF_GRAYED also clear Disabled, and
    // flags with neither bit enable the item.
    m->Grayed = flags & MF_GRAYED;
    m->Disabled = flags & MF_DISABLED;
    return true;
}

bool CheckMenuItem(Menu& menu, int item, uint32_t flags) {
    MenuItem* m = Locate(menu, item, flags);
    if (!m) return false;
    m->Checked = flags & MF_CHECKED;
    return true;
}

uint32_t GetMenuState(const Menu& menu, int id) {
    const MenuItem* m = menu.FindCommand(id);
    if (!m) return 0xFFFFFFFFu;
    return (m->Grayed ? uint32_t(MF_GRAYED) : 0u) | (m->Disabled ? uint32_t(MF_DISABLED) : 0u) | (m->Checked ? uint32_t(MF_CHECKED) : 0u);
}

std::string PlainMenuText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t') break;
        if (c == '&') {
            // A doubled ampersand gives one and skips its twin: "Save && E&xit\tAlt+X" becomes
            // "Save & Exit".
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace plat
