#pragma once

// SettingsWindow — the app's one Settings window: a dark list of its areas
// beside the pane of the chosen area, 760 by 540.
//
// There is never more than one: "Settings…" (makeSettingsAction) shows the
// open window, raised, or makes a new one. A new window always starts on its
// first area, `writing`; closing the window deletes it, so the next opening
// starts there again. Each switch of area builds that area's pane afresh, so
// a page opened inside an area (a brand in the editor, the privacy note) is
// left behind. A brand editor whose edits cannot be saved keeps the window on
// its area, and open, until they can. The window is no document window and
// publishes nothing to the menus, so while it is active the document commands
// are disabled.
//
// Escape goes back from a page inside an area; elsewhere it closes the window,
// as Ctrl+W does.
//
// Main thread only.

#include "platform/RawEnum.h"

#include <QWidget>

class QAction;
class QListWidget;
class QVBoxLayout;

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
    // False when the pane on screen cannot be left yet.
    bool showArea(SettingsArea area);

    // The pane of the area on screen.
    QWidget* pane() const { return m_pane; }
    QListWidget* areaList() const { return m_list; }

Q_SIGNALS:
    void areaChanged(lumivarka::SettingsArea area);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsWindow();
    QWidget* makePane(SettingsArea area);
    // Whether the pane on screen lets go (a brand editor saves first).
    bool paneMayLeave();
    void escape();

    QListWidget* m_list = nullptr;
    QVBoxLayout* m_detail = nullptr;
    QWidget* m_pane = nullptr;
    SettingsArea m_area = SettingsArea::writing;
};

// "Settings…" (Ctrl+,), which opens the Settings window. The caller puts it in
// its menu bar; it carries the preferences role for platforms that move it.
QAction* makeSettingsAction(QObject* parent);

} // namespace lumivarka
