/*
 * Maps each top-level window to the values it published and emits changed when these or the focus
 * change, so that readers ask again. Any widget inside a window can stand for it, as publishing,
 * withdrawing and reading all go through window().
 */
#include "app/FocusedWindowValues.h"

#include <QApplication>

namespace lumivarka {

FocusedValuesBoard& FocusedValuesBoard::instance()
{
    // Never deleted, so windows torn down late can still reach it.
    static auto* board = new FocusedValuesBoard();
    return *board;
}

FocusedValuesBoard::FocusedValuesBoard()
{
    // Connected once, on first use: the QApplication must exist by then, or focus changes go
    // unheard.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this] { Q_EMIT changed(); });
}

void FocusedValuesBoard::publish(QWidget* window, FocusedWindowValues values)
{
    if (!window)
        return;
    const QWidget* key = window->window();
    // Replacing values still held adds no second connection. The handler uses the pointer only as
    // a key, because the widget is already being destroyed.
    if (!m_values.contains(key))
        connect(key, &QObject::destroyed, this, [this, key] {
            m_values.remove(key);
            Q_EMIT changed();
        });
    m_values.insert(key, std::move(values));
    Q_EMIT changed();
}

void FocusedValuesBoard::withdraw(QWidget* window)
{
    if (window && m_values.remove(window->window()) > 0)
        Q_EMIT changed();
}

FocusedWindowValues FocusedValuesBoard::current() const
{
    const QWidget* active = QApplication::activeWindow();
    return active ? valuesOf(active) : FocusedWindowValues{};
}

FocusedWindowValues FocusedValuesBoard::valuesOf(const QWidget* window) const
{
    if (!window)
        return {};
    return m_values.value(window->window());
}

} // namespace lumivarka
