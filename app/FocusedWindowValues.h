#pragma once
// The values a document window offers the app-wide menu bar. The menus act on
// the paper of the active document window: each window publishes its values
// here while it is open, and the menus read the active window's values (or
// none, when no document window is active) when they build their items and
// again when an item is chosen.
#include "app/ExportCommandTarget.h"
#include "app/MetadataCommandTarget.h"
#include "editor/EditorController.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace lumivarka {

// What one window publishes; a target is published only while it lives (the
// window withdraws its values before its targets go).
struct FocusedWindowValues {
    ExportCommandTarget* exportCommand = nullptr;
    MetadataCommandTarget* metadataCommands = nullptr;
    QPointer<EditorController> editorController;
};

// The app-wide board of published values, keyed by top-level window. Main
// thread only. `changed` fires when the active window changes or the active
// window republishes, so menus re-evaluate their enabled states.
class FocusedValuesBoard final : public QObject {
    Q_OBJECT
public:
    static FocusedValuesBoard& instance();

    // Publishes (or replaces) the values of `window`; they are withdrawn
    // automatically when the window is destroyed.
    void publish(QWidget* window, FocusedWindowValues values);
    void withdraw(QWidget* window);

    // The values of the active top-level window, or none when it published
    // nothing (no window, or a window that is not a document window).
    FocusedWindowValues current() const;
    // The values of one window (tests, and windows that need their own).
    FocusedWindowValues valuesOf(const QWidget* window) const;

Q_SIGNALS:
    void changed();

private:
    FocusedValuesBoard();
    QHash<const QWidget*, FocusedWindowValues> m_values;
};

} // namespace lumivarka
