#pragma once

// ExportOptionsColumn — the left column of the export sheet: the family
// control, the design picker row, the appearance group, the Abstracts section
// and the "More" block (Include, Page, Preprint) of the chosen format. It
// keeps no state: it is rebuilt from the model after every change (on the
// next turn of the event loop, so that the control that made the change is
// not destroyed under its own signal). Every control writes the paper's
// settings at once through the model. Main thread only.

#include <QScrollArea>

class QVBoxLayout;

namespace lumivarka {

class ExportSheetModel;

class ExportOptionsColumn final : public QScrollArea {
    Q_OBJECT
public:
    explicit ExportOptionsColumn(ExportSheetModel& model, QWidget* parent = nullptr);

    // Builds the column now (tests; the column rebuilds itself on changes).
    void rebuild();

private:
    void scheduleRebuild();
    void addAppearance();
    void addAbstracts();
    void addMore();

    ExportSheetModel& m_model;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    bool m_rebuildPending = false;
};

} // namespace lumivarka
