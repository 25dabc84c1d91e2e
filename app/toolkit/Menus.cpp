// Menu bars: built from a panel's menu description with their callbacks
// bound by name, and the attributes of their items.
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <cstring>

#include "app/panels/PanelTable.h"
#include "app/toolkit/CallbackRegistry.h"
#include "app/toolkit/ToolkitInternal.h"

namespace tk {

// Turns a panel's menu description into a Qt menu bar and lets the program change or read its
// items by number. BuildMenuBar stores the finished bar in this vector, and the attribute
// functions and click handlers find it again through MenuBarOf and MenuItemOf. Check marks belong
// to the program: a click first puts them back to the stored state, then runs the item's callback,
// which may set new ones. Pointers into the vector last only until it grows or is cleared, so
// handles are what may be kept.
std::vector<MenuBar> g_menuBars;

MenuBar *MenuBarOf(int handle) {
    if (handle <= 0 || handle > static_cast<int>(g_menuBars.size())) return nullptr;
    MenuBar *m = &g_menuBars[static_cast<size_t>(handle - 1)];
    // A discarded panel's bar keeps its slot with handle 0, so its old handle finds nothing and
    // the later bars keep their numbers.
    return m->handle == handle ? m : nullptr;
}

MenuItem *MenuItemOf(int menuBar, int item) {
    MenuBar *m = MenuBarOf(menuBar);
    if (!m) return nullptr;
    for (MenuItem &i : m->items)
        if (i.id == item) return &i;
    return nullptr;
}

int BuildMenuBar(Panel &p, const PanelDesc &d) {
    MenuBar mb;
    // One more than the index push_back will give it: with two bars stored, the handle is 3 and
    // the index 2. Handle 0 stays free to mean no menu bar.
    mb.handle = static_cast<int>(g_menuBars.size()) + 1;
    mb.panel = p.handle;
    mb.bar = new QMenuBar();
    mb.bar->setAccessibleName("Main menu");
    std::map<int, QMenu *> menus;
    QActionGroup *group = nullptr;  // the one-of-many run the last item joined
    for (int i = 0; i < d.menuCount; ++i) {
        const MenuItemDesc &md = d.menu[i];
        MenuItem item;
        item.id = md.item;
        // Any other entry, a separator included, ends the run, so one-of-many items after it form
        // a new group.
        if (md.checkable != MENU_ONE_OF_MANY) group = nullptr;
        if (md.parentMenu != 0 && !md.callback && std::strcmp(md.caption, "-") != 0) {
            // An item without a callback holds the items that name it.
            QMenu *parent = menus.count(md.parentMenu) ? menus[md.parentMenu] : nullptr;
            // A parent must come earlier in the description than its items. An entry whose parent
            // is not known yet is left out, and its number finds nothing later.
            if (!parent) continue;
            QMenu *m = parent->addMenu(Latin(md.caption));
            m->setAccessibleName(Latin(md.caption).remove('&'));
            menus[md.item] = m;
            item.menu = m;
            // The menu's own action stands for it, so dimming, hiding and renaming work on a menu
            // as on a plain item.
            item.action = m->menuAction();
        } else if (md.parentMenu == 0) {
            QMenu *m = mb.bar->addMenu(Latin(md.caption));
            // The mnemonic mark is dropped for screen readers: "&File" is announced as "File".
            m->setAccessibleName(Latin(md.caption).remove('&'));
            menus[md.item] = m;
            item.menu = m;
            item.action = m->menuAction();
        } else {
            QMenu *parent = menus.count(md.parentMenu) ? menus[md.parentMenu] : nullptr;
            if (!parent) continue;
            if (std::strcmp(md.caption, "-") == 0) {
                item.action = parent->addSeparator();
            } else {
                QAction *a = parent->addAction(Latin(md.caption));
                a->setCheckable(md.checkable != 0);
                if (md.checkable == MENU_ONE_OF_MANY) {
                    // Drawn as one choice of several; the program still sets
                    // which one is marked (none, while no port is open).
                    if (!group || group->parent() != parent) {
                        group = new QActionGroup(parent);
                        // Unlike the default exclusive policy, this one allows a run with no item
                        // marked.
                        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                    }
                    group->addAction(a);
                }
                if (md.shortcut) {
                    a->setShortcut(QKeySequence(Latin(md.shortcut)));
                    // A menu's key works from every window of the program,
                    // the floating panels included, not only the main one.
                    a->setShortcutContext(Qt::ApplicationShortcut);
                }
                const CallbackEntry *e = md.callback ? FindCallback(md.callback) : nullptr;
                if (e && e->kind == CALLBACK_MENU) item.callback = e->menu;
                int mbh = mb.handle, id = md.item, ph = p.handle;
                // Handles are captured rather than pointers to the bar or item, which would dangle
                // once the vector grows. The signal is triggered, not toggled, so the setChecked
                // calls below do not start this handler again.
                QObject::connect(a, &QAction::triggered, [mbh, id, ph, a](bool) {
                    // The program owns the check marks: undo Qt's own toggle,
                    // and its moving the mark within a one-of-many run.
                    if (MenuBar *bar = MenuBarOf(mbh))
                        for (MenuItem &other : bar->items)
                            if (other.action && other.action->isCheckable() &&
                                (other.action == a ||
                                 (a->actionGroup() && other.action->actionGroup() == a->actionGroup())))
                                other.action->setChecked(other.checked);
                    // Looked up after the marks are restored: on a click on an unmarked item, the
                    // callback still reads 0 and decides whether to set 1.
                    MenuItem *mi = MenuItemOf(mbh, id);
                    if (mi && mi->callback) mi->callback(mbh, id, nullptr, ph);
                });
                item.action = a;
            }
        }
        mb.items.push_back(item);
    }
    g_menuBars.push_back(mb);
    return mb.handle;
}

}  // namespace tk

using namespace tk;

int SetMenuBarAttribute(int menuBar, int item, int attribute, int value) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action) return -1;
    switch (attribute) {
        case ATTR_CHECKED:
            // Stored as well as shown, because the next click restores the mark from this field.
            mi->checked = value != 0;
            mi->action->setChecked(value != 0);
            return 0;
        case ATTR_DIMMED: mi->action->setEnabled(value == 0); return 0;
        case ATTR_VISIBLE: mi->action->setVisible(value != 0); return 0;
        default: return -1;
    }
}

int SetMenuBarAttribute(int menuBar, int item, int attribute, const char *text) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || attribute != ATTR_ITEM_NAME) return -1;
    mi->action->setText(Latin(text));
    return 0;
}

// Reads the live Qt action, not the stored item. Dimmed is the reverse of enabled, so an enabled
// item gives 0.
int GetMenuBarAttribute(int menuBar, int item, int attribute, int *value) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || !value) return -1;
    switch (attribute) {
        case ATTR_CHECKED: *value = mi->action->isChecked() ? 1 : 0; return 0;
        case ATTR_DIMMED: *value = mi->action->isEnabled() ? 0 : 1; return 0;
        case ATTR_VISIBLE: *value = mi->action->isVisible() ? 1 : 0; return 0;
        default: return -1;
    }
}

int GetMenuBarAttribute(int menuBar, int item, int attribute, char *text, int size) {
    MenuItem *mi = MenuItemOf(menuBar, item);
    if (!mi || !mi->action || attribute != ATTR_ITEM_NAME) return -1;
    CopyText(text, size, mi->action->text());
    return 0;
}

int SetMenuOpenCallback(int menuBar, int menu, void (*callback)(void)) {
    MenuItem *mi = MenuItemOf(menuBar, menu);
    if (!mi || !mi->menu || !callback) return -1;
    // Runs just before the menu shows, so the callback can still update its items. A second call
    // adds another callback instead of replacing the first, and the connection ends with the menu.
    QObject::connect(mi->menu, &QMenu::aboutToShow, mi->menu, [callback] { callback(); });
    return 0;
}
