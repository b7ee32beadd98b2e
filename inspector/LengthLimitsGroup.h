#pragma once

// LengthLimitsGroup — the "Length limits" form group: the abstract's and the
// whole manuscript's length limit, each a LengthLimitRow written straight
// into the paper's settings and following them when they change elsewhere
// (another window, a merged copy, an undo). Read-only papers show the rows
// without letting them change anything. Main thread only.

#include <QPointer>
#include <QWidget>

namespace lumivarka {

class LengthLimitRow;
class PaperContent;

class LengthLimitsGroup final : public QWidget {
    Q_OBJECT
public:
    LengthLimitsGroup(PaperContent* paper, bool isEditable, QWidget* parent = nullptr);

    LengthLimitRow* abstractRow() const { return m_abstract; }
    LengthLimitRow* manuscriptRow() const { return m_manuscript; }
    void setEditable(bool editable);

private:
    void follow();

    QPointer<PaperContent> m_paper;
    LengthLimitRow* m_abstract = nullptr;
    LengthLimitRow* m_manuscript = nullptr;
    bool m_isEditable = true;
};

} // namespace lumivarka
