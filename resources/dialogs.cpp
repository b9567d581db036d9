// Dialog templates, in dialog units.
#include <map>

#include "platform/resources.h"

namespace plat {

const ControlTemplate* DialogTemplate::Find(int id) const {
    for (const auto& c : Controls)
        if (c.Id == id) return &c;
    return nullptr;
}

namespace {

using K = ControlKind;

const std::map<std::string, DialogTemplate>& Templates() {
    static const std::map<std::string, DialogTemplate> all = [] {
        std::map<std::string, DialogTemplate> t;
        t["TAbout"] = DialogTemplate{"TAbout", "About Orvik", 40, 30, 180, 110, {
            {K::Static, -1, "Orvik 2.0", 10, 8, 160, 10, false, false, true},
            {K::Static, -1, "Freeware. See the disclaimer in the help file.", 10, 24, 160, 20, false, false, true},
            {K::Static, -1, "JPEG support by the Independent JPEG Group's library.", 10, 50, 160, 20, false, false, true},
            {K::DefButton, 100, "&Click to Continue", 50, 86, 80, 16},
        }};
        return t;
    }();
    return all;
}

}  // namespace

const DialogTemplate* LoadDialogResource(const std::string& name) {
    auto it = Templates().find(name);
    return it == Templates().end() ? nullptr : &it->second;
}

std::vector<std::string> DialogResourceNames() {
    std::vector<std::string> names;
    for (const auto& [name, t] : Templates()) names.push_back(name);
    return names;
}

const IconImage* LoadIconResource(const std::string& name) { return nullptr; }

}  // namespace plat
