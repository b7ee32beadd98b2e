#pragma once

// FormatInspector — the inspector's Format section: how the paper looks and
// is assembled, in the groups "Text", "Page", "Structure", "Citations &
// language" and, while length counts are shown, "Length limits". Every
// control writes its one field of the paper's settings the moment it
// changes; nothing is kept here.
//
// The rows follow the paper: a change of the settings or the manuscript
// (from here or elsewhere) updates values and which rows are offered. A row
// that does not apply (the logo row without a logo, the preprint options
// while all are off, the figure and table lists without figures or tables)
// is hidden and its field left as stored.
//
// A read-only paper (or a past revision) shows the same rows, disabled.
// Main thread only.

#include <QHash>
#include <QPointer>
#include <QScrollArea>

namespace lumivarka {

class InsetGroup;
class LengthLimitsGroup;
class MenuRow;
class PaperContent;
class ToggleRow;

class FormatInspector final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int preprintIndent = 14;

    FormatInspector(PaperContent* paper, bool isEditable, bool showsLengthCounts, QWidget* parent = nullptr);

    void setEditable(bool editable);
    bool isEditable() const { return m_isEditable; }

    // The row with that label; none for a label the inspector has no row of.
    ToggleRow* toggle(const QString& label) const;
    MenuRow* menu(const QString& label) const;
    // Whether the row with that label is offered now (not hidden).
    bool isRowShown(const QString& label) const;
    // None while length counts are not shown.
    LengthLimitsGroup* lengthLimits() const { return m_lengthLimits; }

    // Puts a group of the window's above the others; the inspector owns it.
    void insertLeadingGroup(QWidget* group);

    // Whether a manuscript shows an image line or a pipe table's delimiter
    // row, the elements the lists of figures and tables list.
    static bool hasFiguresOrTables(const QString& manuscript);

private:
    void follow();
    void addToggle(InsetGroup* group, const QString& label, const QString& help, int indent = 0);
    void addMenu(InsetGroup* group, const QString& label, const QStringList& options);

    QPointer<PaperContent> m_paper;
    bool m_isEditable = true;
    QList<QPointer<QWidget>> m_leadingGroups;
    QHash<QString, QWidget*> m_rows; // the group's row, by label
    QHash<QString, ToggleRow*> m_toggles;
    QHash<QString, MenuRow*> m_menus;
    QHash<QString, InsetGroup*> m_groupOf; // by row label
    LengthLimitsGroup* m_lengthLimits = nullptr;
};

} // namespace lumivarka
