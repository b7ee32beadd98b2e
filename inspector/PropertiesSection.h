#pragma once

// PropertiesSection — the paper's document properties (the title page's
// custom fields) in the inspector's Metadata tab: an "Add" menu of the
// document kinds of metadata and "Custom…", and one row per property that
// edits its label and value and removes it. Each edit is written into the
// paper's settings at once.
//
// Rows belong to a property's id, not its place: removing or reordering
// properties (here, in another window or by a merge) never hands one
// property's row, with the text being typed in it, to another. While only
// values change the rows stay as they are, so typing keeps its focus.
//
// A read-only paper (or a past revision) shows its properties without any
// way to add, change or remove them. Main thread only.

#include "model/MetadataKind.h"
#include "model/TitlePage.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace lumivarka {

class InsetGroup;
class PaperContent;

class PropertiesSection final : public QWidget {
    Q_OBJECT
public:
    PropertiesSection(PaperContent* paper, bool isEditable, QWidget* parent = nullptr);

    // The kinds the add menu offers: the document kinds, without the dark
    // logo while the paper has no logo.
    static QList<MetadataKind> offeredKinds(const TitlePage& titlePage);

    void setEditable(bool editable);
    QToolButton* addButton() const { return m_add; }
    // The add menu as it is built when opened.
    QMenu* addMenu() const { return m_menu; }
    void addProperty(MetadataKind kind);
    void addCustomProperty();
    void removeProperty(const QUuid& id);

    // The row widget of a property, its label and value fields and remove
    // button; none for an id without a row.
    QWidget* row(const QUuid& id) const { return m_rows.value(id); }
    QLineEdit* labelField(const QUuid& id) const;
    QLineEdit* valueField(const QUuid& id) const;
    QWidget* removeButton(const QUuid& id) const;
    // The ids in row order.
    QList<QUuid> rowOrder() const { return m_order; }
    QString emptyText() const;

private:
    void follow();
    void fillMenu();
    void write(const QUuid& id, const QString* label, const QString* value);
    QWidget* makeRow(const MetadataField& field);

    QPointer<PaperContent> m_paper;
    bool m_isEditable = true;
    QToolButton* m_add = nullptr;
    QMenu* m_menu = nullptr;
    QVBoxLayout* m_column = nullptr;
    InsetGroup* m_group = nullptr;
    QHash<QUuid, QWidget*> m_rows;
    QList<QUuid> m_order;
};

} // namespace lumivarka
