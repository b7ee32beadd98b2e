#pragma once

// ExportWarningChip — the small orange "N to check" chip of the export sheet's
// footer. A click opens (and a second click closes) a 300-point popup listing
// every warning's message as it stands, wrapped, never cut. The warnings
// never block the export. Main thread only.

#include "manuscript/ExportValidator.h"

#include <QAbstractButton>
#include <QPointer>

class QFrame;

namespace lumivarka {

class ExportWarningChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ExportWarningChip(QWidget* parent = nullptr);

    void setWarnings(const QList<ExportWarning>& warnings);
    const QList<ExportWarning>& warnings() const { return m_warnings; }
    bool isExpanded() const;
    // The open popup, or null.
    QFrame* popup() const { return m_popup; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void fillPopup();

    QList<ExportWarning> m_warnings;
    QPointer<QFrame> m_popup;
};

} // namespace lumivarka
