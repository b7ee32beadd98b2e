/*
 * Lends one non-modal colour dialog to one receiver at a time: attach() swaps the callback and
 * connects the dialog's colour changes to colorChanged(), which passes them on while the receiver
 * lives.
 */
#include "settings/ColorPanelBridge.h"

#include <QColorDialog>

using namespace Qt::StringLiterals;

namespace lumivarka {

ColorPanelBridge& ColorPanelBridge::shared()
{
    static ColorPanelBridge* const bridge = new ColorPanelBridge;
    return *bridge;
}

void ColorPanelBridge::attach(const QColor& colour, QObject* receiver, std::function<void(const QColor&)> onChange)
{
    // Cleared before setCurrentColor() below, whose change signal can still reach colorChanged()
    // through an earlier attachment's connection.
    m_onChange = nullptr;
    m_receiver = nullptr;
    if (m_panel == nullptr) {
        m_panel = new QColorDialog;
        m_panel->setObjectName(u"colourPanel"_s);
        m_panel->setWindowTitle(u"Colours"_s);
        m_panel->setOption(QColorDialog::NoButtons);
        m_panel->setOption(QColorDialog::ShowAlphaChannel, false);
        m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_panel->setCurrentColor(colour);
    // Repeated attachments would otherwise stack connections and call the receiver several times
    // for one change.
    disconnect(m_panel, nullptr, this, nullptr);
    connect(m_panel, &QColorDialog::currentColorChanged, this, &ColorPanelBridge::colorChanged);
    m_ownsPanel = true;
    m_receiver = receiver;
    m_onChange = std::move(onChange);
    m_panel->show();
    m_panel->raise();
}

void ColorPanelBridge::detach()
{
    m_onChange = nullptr;
    m_receiver = nullptr;
    if (!m_ownsPanel)
        return;
    m_ownsPanel = false;
    if (m_panel != nullptr)
        disconnect(m_panel, nullptr, this, nullptr);
}

void ColorPanelBridge::colorChanged(const QColor& colour)
{
    if (m_onChange && m_receiver != nullptr)
        m_onChange(colour);
}

} // namespace lumivarka
