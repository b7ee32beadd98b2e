#pragma once

// The pieces every part of the review sidebar draws with: text in the
// system font at a size and strength, the round author dot, the one-line
// warning note and the thin rule between threads. Main thread only.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace lumivarka::reviewStyle {

enum class Ink { primary, secondary, tertiary };

QColor inkColor(Ink ink);
// A label in the system font; `wraps` lets it take as many lines as it needs.
QLabel* label(const QString& text, double size, Ink ink, QWidget* parent, QFont::Weight weight = QFont::Normal,
    bool wraps = false);

// A filled circle 7 points across.
class AuthorDot final : public QWidget {
    Q_OBJECT
public:
    explicit AuthorDot(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A warning line in red with its symbol; its text is the label's.
QLabel* warningNote(const QString& text, QWidget* parent);
// The rule below each thread: the primary colour at 6 %.
QWidget* threadRule(QWidget* parent);

} // namespace lumivarka::reviewStyle
