// The menu bar mirror: the live menu model shown as QMenuBar, QMenu and
// QAction. Mnemonics keep the model's '&'; the text after "\t" is shown at
// the right of the item as the window system shows accelerator texts, but no
// QShortcut is made: accelerators are translated by the main message loop
// only, never while an operation pumps messages. An action posts WM_COMMAND
// with its id; a popup of the bar sends WM_INITMENU before it opens.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/menu.h"
#include "platform/qt/qt_internal.h"
#include "platform/window.h"

namespace plat {
namespace qtb {

QString MenuText(const std::string& text) { return FromStd(text); }

// One mirrored item: its action (a popup's is the menu's own action), its
// popup when it has one, and what it was made from, to tell a change of
// texts and states from a change of shape.
struct MenuMirror::Node {
    QAction* action = nullptr;
    QMenu* menu = nullptr;
    bool separator = false;
    int id = 0;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

bool SameShape(const std::vector<std::unique_ptr<MenuMirror::Node>>& nodes, const Menu& model);

bool SameShape(const MenuMirror::Node& node, const MenuItem& item) {
    if (node.separator != item.Separator) return false;
    if (bool(node.menu) != bool(item.Popup)) return false;
    if (!item.Popup) return item.Separator || node.id == item.Id;
    return SameShape(node.children, *item.Popup);
}

bool SameShape(const std::vector<std::unique_ptr<MenuMirror::Node>>& nodes, const Menu& model) {
    if (nodes.size() != model.Items.size()) return false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!SameShape(*nodes[i], model.Items[i])) return false;
    return true;
}

void UpdateAction(QAction* a, const MenuItem& item) {
    a->setText(MenuText(item.Text));
    a->setEnabled(!item.Grayed && !item.Disabled);
    if (!item.Popup) {
        a->setCheckable(item.Checked);
        a->setChecked(item.Checked);
    }
}

void Update(std::vector<std::unique_ptr<MenuMirror::Node>>& nodes, const Menu& model) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        const MenuItem& item = model.Items[i];
        MenuMirror::Node& n = *nodes[i];
        if (n.separator) continue;
        UpdateAction(n.action, item);
        if (n.menu) Update(n.children, *item.Popup);
    }
}

}  // namespace

MenuMirror::MenuMirror(NativeWindow* window, QMenuBar* bar) : window_(window), bar_(bar) {}

MenuMirror::~MenuMirror() = default;

void MenuMirror::Sync(const Menu* model) {
    if (!model) {
        Clear();
        return;
    }
    if (root_ && SameShape(root_->children, *model)) {
        Update(root_->children, *model);
        return;
    }
    Clear();
    Build(*model);
}

void MenuMirror::Clear() {
    if (!root_) return;
    // An action of the old bar may be the one whose signal is running now
    // (the busy menu's cancel, a popup about to open): delete them later.
    for (auto& n : root_->children) {
        if (n->menu) n->menu->deleteLater();
        else if (n->action) n->action->deleteLater();
    }
    bar_->clear();
    root_.reset();
}

void MenuMirror::Build(const Menu& model) {
    root_ = std::make_unique<Node>();
    // Popups of the bar and actions of the bar belong to the window, so that
    // clearing the bar never deletes one while its signal runs; everything
    // inside a popup belongs to the popup and goes with it.
    struct Builder {
        NativeWindow* window;
        void Fill(std::vector<std::unique_ptr<Node>>& out, const Menu& menu, QWidget* target, bool top) {
            for (const MenuItem& item : menu.Items) {
                auto n = std::make_unique<Node>();
                n->separator = item.Separator;
                n->id = item.Id;
                if (item.Separator) {
                    n->action = top ? static_cast<QMenuBar*>(target)->addSeparator()
                                    : static_cast<QMenu*>(target)->addSeparator();
                } else if (item.Popup) {
                    n->menu = new QMenu(top ? static_cast<QWidget*>(window) : target);
                    n->menu->setTitle(MenuText(item.Text));
                    n->action = n->menu->menuAction();
                    if (top) {
                        static_cast<QMenuBar*>(target)->addMenu(n->menu);
                        // The menu state is computed each time the bar is entered.
                        QObject::connect(n->menu, &QMenu::aboutToShow, window, [w = window] { w->InitMenu(); });
                    } else {
                        static_cast<QMenu*>(target)->addMenu(n->menu);
                    }
                    Fill(n->children, *item.Popup, n->menu, false);
                } else {
                    auto* a = new QAction(top ? static_cast<QObject*>(window) : target);
                    int id = item.Id;
                    QObject::connect(a, &QAction::triggered, window, [w = window, id] {
                        if (TWindow* owner = w->Owner()) PostMessage(owner, WM_COMMAND, uint64_t(id), 0);
                    });
                    if (top) static_cast<QMenuBar*>(target)->addAction(a);
                    else static_cast<QMenu*>(target)->addAction(a);
                    n->action = a;
                }
                if (!item.Separator) UpdateAction(n->action, item);
                out.push_back(std::move(n));
            }
        }
    };
    Builder b{window_};
    b.Fill(root_->children, model, bar_, true);
}

}  // namespace qtb
}  // namespace plat
