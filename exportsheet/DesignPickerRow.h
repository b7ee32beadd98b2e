#pragma once

// DesignPickerRow — the row of design tiles under the format control: the
// five PDF designs for PDF and Word, the five HTML designs for HTML, the two
// source formats for Markdown and Quarto. A click writes the design into the
// paper's settings (the source tiles choose the sheet's format). The tiles
// keep their 56-point width; the row neither wraps nor scrolls.
// Main thread only.

#include <QWidget>

namespace lumivarka {

class DesignTile;
class ExportSheetModel;

class DesignPickerRow final : public QWidget {
    Q_OBJECT
public:
    explicit DesignPickerRow(ExportSheetModel& model, QWidget* parent = nullptr);
    QList<DesignTile*> tiles() const;
};

} // namespace lumivarka
