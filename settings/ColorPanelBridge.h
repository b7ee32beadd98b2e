#pragma once

// ColorPanelBridge — the app's one colour panel, shared by every swatch that
// is being recoloured. attach() points the panel at a new receiver (the
// previous one hears nothing more, not even the colour the panel is set to on
// the way) and shows it; detach() leaves the panel on screen but editing
// nothing. The panel picks opaque colours only.
//
// Main thread only.

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

#include <QColorDialog>

namespace lumivarka {

class ColorPanelBridge final : public QObject {
    Q_OBJECT
public:
    static ColorPanelBridge& shared();

    // `receiver` ends the attachment when it is destroyed.
    void attach(const QColor& colour, QObject* receiver, std::function<void(const QColor&)> onChange);
    void detach();

    bool ownsPanel() const { return m_ownsPanel; }
    // Made on first attach().
    QColorDialog* panel() const { return m_panel; }

private:
    ColorPanelBridge() = default;
    void colorChanged(const QColor& colour);

    QPointer<QColorDialog> m_panel;
    QPointer<QObject> m_receiver;
    std::function<void(const QColor&)> m_onChange;
    bool m_ownsPanel = false;
};

} // namespace lumivarka
