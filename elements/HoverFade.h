#pragma once

// HoverFade — a header button that comes and goes with the pointer: faded
// in, it is unhidden first and its opacity rises to 1; faded out, its opacity
// falls to 0 and it is hidden once the fade is over. Set without animation,
// both happen at once. Owned by the button. Main thread.

#include <QObject>

#include <chrono>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

namespace lumivarka {

class HoverFade final : public QObject {
public:
    static constexpr std::chrono::milliseconds duration{120};

    // Starts hidden at opacity 0.
    explicit HoverFade(QWidget* button);

    void fade(bool in);
    void set(bool in);

    double opacity() const;
    bool isFading() const;

private:
    void settle();

    QWidget* m_button = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    bool m_in = false;
};

} // namespace lumivarka
