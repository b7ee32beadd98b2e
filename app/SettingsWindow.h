#pragma once

// SettingsWindow — the app's one Settings window: a list of its areas beside
// the page of the chosen area.
//
// There is never more than one: "Settings…" (makeSettingsAction) shows the
// open window, raised, or makes a new one. A new window always starts on its
// first area, `writing`; closing the window deletes it, so the next opening
// starts there again. The window is no document window and publishes nothing
// to the menus, so while it is active the document commands are disabled.
//
// Main thread only.

#include "platform/RawEnum.h"

#include <QWidget>

class QAction;
class QListWidget;
class QStackedWidget;

namespace lumivarka {

enum class SettingsArea { writing, people, brands, references, compute, about };

template <>
struct EnumInfo<SettingsArea> {
    static constexpr std::array table{
        EnumCase{SettingsArea::writing, u"writing"},
        EnumCase{SettingsArea::people, u"people"},
        EnumCase{SettingsArea::brands, u"brands"},
        EnumCase{SettingsArea::references, u"references"},
        EnumCase{SettingsArea::compute, u"compute"},
        EnumCase{SettingsArea::about, u"about"},
    };
};

// The area's name in the list and at the top of its page.
QString title(SettingsArea area);

class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    // Shows the Settings window: the open one, raised and activated, or a new
    // one on its first area.
    static SettingsWindow* open();
    // The open Settings window, or none.
    static SettingsWindow* openWindow();

    ~SettingsWindow() override;

    SettingsArea area() const { return m_area; }
    void showArea(SettingsArea area);

    // The page of an area: a title line above the area's pane.
    QWidget* page(SettingsArea area) const;
    QListWidget* areaList() const { return m_list; }

Q_SIGNALS:
    void areaChanged(lumivarka::SettingsArea area);

private:
    SettingsWindow();

    QListWidget* m_list = nullptr;
    QStackedWidget* m_pages = nullptr;
    SettingsArea m_area = SettingsArea::writing;
};

// "Settings…" (Ctrl+,), which opens the Settings window. The caller puts it in
// its menu bar; it carries the preferences role for platforms that move it.
QAction* makeSettingsAction(QObject* parent);

} // namespace lumivarka
