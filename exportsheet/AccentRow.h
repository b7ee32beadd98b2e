#pragma once

// AccentRow and SchemeRow — the appearance rows of the export options. The
// accent row offers the design default, the six built-in accents (or, for a
// paper with brand colours, the first six of those) and a custom colour; the
// scheme row the light, dark and automatic schemes. Both write the paper's
// settings at once; after any choice at most one of `accent` and
// `customAccentHex` is set. Main thread only.

#include "brands/BrandDefinition.h"

#include <QWidget>

class QPushButton;

namespace lumivarka {

class AccentDot;
class CapsuleSegmentedControl;
class ExportSheetModel;

class AccentRow final : public QWidget {
    Q_OBJECT
public:
    AccentRow(
        ExportSheetModel& model, const QList<BrandDefinition::NamedColor>& brandColors, QWidget* parent = nullptr);

    QList<AccentDot*> dots() const { return m_dots; }
    // The custom colour well and the colour it shows.
    QPushButton* colorWell() const { return m_well; }
    QColor wellColor() const { return m_wellColor; }
    // What picking `color` in the well writes.
    void pickCustomColor(const QColor& color);

private:
    ExportSheetModel& m_model;
    QList<AccentDot*> m_dots;
    QPushButton* m_well = nullptr;
    QColor m_wellColor;
};

class SchemeRow final : public QWidget {
    Q_OBJECT
public:
    explicit SchemeRow(ExportSheetModel& model, QWidget* parent = nullptr);
    CapsuleSegmentedControl* control() const { return m_control; }

private:
    CapsuleSegmentedControl* m_control = nullptr;
};

} // namespace lumivarka
