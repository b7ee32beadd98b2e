#pragma once

// EditorSurfaceHeader — the title bar at the top of a drawer or sheet over
// the editor: an optional symbol, the title with an optional count badge
// (zero included), an optional one-line subtitle shortened in its middle,
// and the surface's own action controls at the trailing end. It acts on
// nothing itself. Main thread only.

#include <QIcon>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace lumivarka {

class EditorSurfaceHeader final : public QWidget {
    Q_OBJECT
public:
    EditorSurfaceHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
        const QIcon& symbol = QIcon(), std::optional<qint64> count = std::nullopt, QWidget* parent = nullptr);

    // Appends an action control at the trailing end.
    void addAction(QWidget* control);

    QLabel* titleLabel() const { return m_title; }
    // None when the header has no count, or no (or an empty) subtitle.
    QLabel* countBadge() const { return m_count; }
    QWidget* subtitleLine() const { return m_subtitle; }
    // The subtitle as drawn at the present width.
    QString shownSubtitle() const;

private:
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_subtitle = nullptr;
    QHBoxLayout* m_actions = nullptr;
};

} // namespace lumivarka
