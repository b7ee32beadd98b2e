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
// The rows edit by kind (dates, keyword chips, logo images); a picked logo
// is stored among the paper's media and the property keeps its media path.
//
// A read-only paper (or a past revision) shows its properties without any
// way to add, change or remove them. Main thread only.

#include "model/MetadataKind.h"
#include "model/TitlePage.h"
#include "panels/MetadataImageStore.h"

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
class MetadataFieldRow;
class PaperContent;

class PropertiesSection final : public QWidget, private MetadataImageStore {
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

    // The row of a property, its label and value fields (while they are line
    // fields) and remove button; none for an id without a row.
    MetadataFieldRow* row(const QUuid& id) const { return m_rows.value(id); }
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
    MetadataFieldRow* makeRow(const MetadataField& field);
    QString storeImage(const QByteArray& bytes, const QString& extension) override;
    std::optional<QByteArray> imageBytes(const QString& value) const override;

    QPointer<PaperContent> m_paper;
    bool m_isEditable = true;
    QToolButton* m_add = nullptr;
    QMenu* m_menu = nullptr;
    QVBoxLayout* m_column = nullptr;
    InsetGroup* m_group = nullptr;
    QHash<QUuid, MetadataFieldRow*> m_rows;
    QList<QUuid> m_order;
};

} // namespace lumivarka
