/*
 * Shows a title page's custom fields as editable rows, found by field id and not by position.
 * Adding, editing and removing each change a copy of the settings and hand it to the paper; the
 * rows are not touched there. The paper's settingsChanged then leads to follow(), which brings
 * rows, their order and the empty notice in line with the stored list. m_rows and m_order describe
 * what m_group shows, so the three have to change together.
 */
#include "inspector/PropertiesSection.h"

#include "document/PaperContent.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "model/MetadataDates.h"
#include "panels/MetadataFieldRow.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr int labelWidth = 78;

} // namespace

PropertiesSection::PropertiesSection(PaperContent* paper, bool isEditable, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
    , m_isEditable(isEditable)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(new FormSectionHeader(u"Properties"_s, this));
    header->addStretch(1);
    m_add = new QToolButton(this);
    m_add->setText(u"+ Add"_s);
    m_add->setToolTip(u"Add a document property"_s);
    m_add->setAutoRaise(true);
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setFont(SystemFonts::systemFont(11.5, QFont::Medium));
    QPalette accent = m_add->palette();
    accent.setColor(QPalette::ButtonText, PlatformColors::controlAccentColor());
    m_add->setPalette(accent);
    m_add->setStyleSheet(u"QToolButton { border: none; } QToolButton::menu-indicator { image: none; width: 0; }"_s);
    m_menu = new QMenu(m_add);
    m_add->setMenu(m_menu);
    // Refilled before each showing, because the kinds on offer and the language of their labels
    // depend on the settings at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &PropertiesSection::fillMenu);
    header->addWidget(m_add);
    m_column->addLayout(header);
    if (m_paper != nullptr)
        connect(m_paper, &PaperContent::settingsChanged, this, &PropertiesSection::follow);
    fillMenu();
    // Also builds the first group: m_group is still null, so follow() goes on even when the list
    // is empty.
    setEditable(isEditable);
}

QList<MetadataKind> PropertiesSection::offeredKinds(const TitlePage& titlePage)
{
    // The dark logo is offered only once the title page has a value for the logo.
    QList<MetadataKind> kinds = metadataKinds(MetadataScope::document);
    if (!titlePage.value(MetadataKind::logo))
        kinds.removeAll(MetadataKind::logoDark);
    return kinds;
}

void PropertiesSection::fillMenu()
{
    m_menu->clear();
    if (m_paper == nullptr)
        return;
    const PaperSettings& settings = m_paper->settings();
    for (const MetadataKind kind : offeredKinds(settings.titlePage))
        m_menu->addAction(label(kind, settings.language), this, [this, kind] { addProperty(kind); });
    m_menu->addSeparator();
    m_menu->addAction(u"Custom…"_s, this, &PropertiesSection::addCustomProperty);
}

void PropertiesSection::setEditable(bool editable)
{
    m_isEditable = editable;
    m_add->setEnabled(editable);
    // Rows are made for the current state; make them afresh.
    qDeleteAll(m_rows);
    // Both must be emptied before follow(): m_rows would hold deleted rows, and an unchanged
    // m_order would make follow() return without making new ones. With no properties the orders
    // match and the empty notice simply stays.
    m_rows.clear();
    m_order.clear();
    follow();
}

void PropertiesSection::addProperty(MetadataKind kind)
{
    if (!m_isEditable || m_paper == nullptr)
        return;
    PaperSettings settings = m_paper->settings();
    MetadataField field;
    // The stored label is always the English one; every language reads it.
    field.label = label(kind);
    // A new date starts as today in ISO form; the other kinds keep the field's default value.
    if (kind == MetadataKind::date)
        field.value = isoDateString(Date::now());
    settings.titlePage.customFields.append(field);
    m_paper->setSettings(settings);
}

void PropertiesSection::addCustomProperty()
{
    if (!m_isEditable || m_paper == nullptr)
        return;
    PaperSettings settings = m_paper->settings();
    settings.titlePage.customFields.append(MetadataField{});
    m_paper->setSettings(settings);
}

void PropertiesSection::removeProperty(const QUuid& id)
{
    if (!m_isEditable || m_paper == nullptr)
        return;
    PaperSettings settings = m_paper->settings();
    // Removes every field with this id. A property held twice shows as one row, and a copy left
    // behind would bring that row back.
    settings.titlePage.customFields.removeIf([&id](const MetadataField& field) { return field.id == id; });
    m_paper->setSettings(settings);
}

// Replaces the label, the value or both of one field; a null pointer leaves that part as stored.
// An id no longer in the list writes nothing, so a late edit cannot bring back a removed property.
void PropertiesSection::write(const QUuid& id, const QString* label, const QString* value)
{
    if (!m_isEditable || m_paper == nullptr)
        return;
    PaperSettings settings = m_paper->settings();
    for (MetadataField& field : settings.titlePage.customFields) {
        if (field.id != id)
            continue;
        if (label != nullptr)
            field.label = *label;
        if (value != nullptr)
            field.value = *value;
        m_paper->setSettings(settings);
        return;
    }
}

MetadataFieldRow* PropertiesSection::makeRow(const MetadataField& field)
{
    const std::optional<DocumentLanguage> language
        = m_paper != nullptr ? std::optional(m_paper->settings().language) : std::nullopt;
    auto* row = new MetadataFieldRow(field, MetadataScope::document, labelWidth, language, this);
    row->setReadOnly(!m_isEditable);
    // The handlers hold the id by value: the field reference belongs to the caller's list, and the
    // id still finds the property after others are added, removed or moved.
    const QUuid id = field.id;
    connect(row, &MetadataFieldRow::fieldEdited, this,
        [this, id](const MetadataField& edited) { write(id, &edited.label, &edited.value); });
    connect(row, &MetadataFieldRow::removeRequested, this, [this, id] { removeProperty(id); });
    return row;
}

QString PropertiesSection::storeImage(const QByteArray& bytes, const QString& extension)
{
    return m_paper != nullptr ? m_paper->addMedia(bytes, extension) : QString();
}

std::optional<QByteArray> PropertiesSection::imageBytes(const QString& value) const
{
    if (m_paper == nullptr)
        return std::nullopt;
    // Media is looked up by the last path part alone: "images/logo.png" and "logo.png" both look
    // for "logo.png". A name the paper does not hold gives no bytes.
    const QString name = value.section(u'/', -1);
    const auto found = m_paper->media().constFind(name);
    if (found == m_paper->media().cend())
        return std::nullopt;
    return *found;
}

// Brings the rows in line with the settings in two stages: existing rows first take their field's
// content, then the group is rebuilt if the ids or their order differ. Going from A, B to B, C
// keeps B's row, deletes A's and makes one for C.
void PropertiesSection::follow()
{
    const QList<MetadataField> fields
        = m_paper != nullptr ? m_paper->settings().titlePage.customFields : QList<MetadataField>();
    // A field the list holds twice under one id is shown once.
    QList<QUuid> order;
    for (const MetadataField& field : fields) {
        if (!order.contains(field.id))
            order.append(field.id);
    }

    for (const MetadataField& field : fields) {
        // A field being typed into already shows what it holds, and the row
        // leaves such a field's text (and its caret) alone.
        if (MetadataFieldRow* row = m_rows.value(field.id))
            row->setField(field);
    }
    // An edit of a label or value leaves the order equal and ends here, so typing does not rebuild
    // the widgets under the user's focus.
    if (order == m_order && m_group != nullptr)
        return;

    // The set or order of properties changed: regroup the rows, keeping each
    // property's row.
    QHash<QUuid, MetadataFieldRow*> kept;
    // Taking the rows still needed out of m_rows leaves only those whose property is gone, which
    // are then deleted.
    for (const MetadataField& field : fields) {
        if (MetadataFieldRow* row = m_rows.take(field.id))
            kept.insert(field.id, row);
    }
    qDeleteAll(m_rows);
    m_rows.clear();
    InsetGroup* group = new InsetGroup(this);
    if (fields.isEmpty()) {
        auto* empty = new QLabel(u"No properties yet"_s, group);
        empty->setObjectName(u"propertiesEmpty"_s);
        empty->setFont(SystemFonts::systemFont(12));
        QPalette tertiary = empty->palette();
        tertiary.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
        empty->setPalette(tertiary);
        empty->setContentsMargins(12, 8, 12, 8);
        group->addRow(empty);
    }
    QSet<QUuid> placed;
    for (const MetadataField& field : fields) {
        // Places a repeated id at its first position, matching how order was built above.
        if (placed.contains(field.id))
            continue;
        placed.insert(field.id);
        MetadataFieldRow* row = kept.take(field.id);
        if (row == nullptr)
            row = makeRow(field);
        // Kept rows are children of the old group, so they must move to the new one before the old
        // is deleted, or they would go with it. Changing a widget's parent hides it, hence the
        // show() below.
        row->setParent(group);
        group->addRow(row);
        row->show();
        m_rows.insert(field.id, row);
    }
    qDeleteAll(kept);
    delete m_group;
    m_group = group;
    m_column->addWidget(group);
    m_order = order;
}

// Null when no row has this id or when its label editor is not a line edit; valueField() works the
// same way.
QLineEdit* PropertiesSection::labelField(const QUuid& id) const
{
    const MetadataFieldRow* row = m_rows.value(id);
    return row != nullptr ? qobject_cast<QLineEdit*>(row->labelEditor()) : nullptr;
}

QLineEdit* PropertiesSection::valueField(const QUuid& id) const
{
    const MetadataFieldRow* row = m_rows.value(id);
    return row != nullptr ? qobject_cast<QLineEdit*>(row->valueEditor()) : nullptr;
}

QWidget* PropertiesSection::removeButton(const QUuid& id) const
{
    const MetadataFieldRow* row = m_rows.value(id);
    return row != nullptr ? row->removeButton() : nullptr;
}

QString PropertiesSection::emptyText() const
{
    // The notice exists only in a group built from an empty list, so finding it by object name
    // tells whether it is shown.
    const QLabel* empty = m_group != nullptr ? m_group->findChild<QLabel*>(u"propertiesEmpty"_s) : nullptr;
    return empty != nullptr ? empty->text() : QString();
}

} // namespace lumivarka
