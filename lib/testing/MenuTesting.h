#pragma once

// Reading menus in tests: the titles a menu shows, and one item by its title.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

namespace lumivarka::testing {

// The menu's item titles in order, a separator as "-".
inline QStringList menuTitles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// The item of `menu` titled `title`, or null.
inline QAction* menuItem(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// The item titled `title` anywhere in the menu bar's menus and submenus, or null.
inline QAction* menuBarItem(const QMenuBar& bar, const QString& title)
{
    QList<QAction*> items = bar.actions();
    while (!items.isEmpty()) {
        QAction* item = items.takeFirst();
        if (item->text() == title)
            return item;
        if (item->menu() != nullptr)
            items.append(item->menu()->actions());
    }
    return nullptr;
}

} // namespace lumivarka::testing
