/*
 * Shows one reference draft as an editable form and hands the user's edits to m_form, which holds
 * the draft's state and rules. openNew and openExisting load the draft and build the two field
 * groups from it; typed text goes back through the textEdited and valueEdited handlers, which then
 * bring the key field or the notices up to date. A change in the number of author rows or in the
 * kind of work deletes the whole group and builds it again, so pointers into a group last only
 * until its next rebuild. Saving, merging and closing all end in closed().
 */
#include "bibliography/library/ReferenceFormView.h"

#include "bibliography/library/LibraryDocument.h"
#include "bibliography/library/LibraryDuplicateNotice.h"
#include "bibliography/library/LibraryErrorBanner.h"
#include "bibliography/library/ReferenceLookupRow.h"
#include "bibliography/library/ReferenceWebAddresses.h"
#include "formkit/FormRule.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/GroupInlineAddRow.h"
#include "formkit/InsetGroup.h"
#include "formkit/LabeledFieldRow.h"
#include "formkit/RowIconButton.h"
#include "model/ReferenceFieldSlot.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The item data of an imported entry type's option: no kind.
constexpr int rawChoiceData = -1;

// Shared by the hand-built rows and the LabeledFieldRow rows, so that their inputs start at the
// same column.
constexpr int labelWidth = 84;

// The side margins of 12 are those of the rows in a group, which lines the text up with their
// labels.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(SystemFonts::systemFont(11));
    label->setWordWrap(true);
    label->setContentsMargins(12, 0, 12, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    label->setPalette(palette);
    return label;
}

// The width is a minimum, so a longer label widens its row's label column instead of being cut
// off.
QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(SystemFonts::systemFont(13));
    label->setMinimumWidth(labelWidth);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    label->setPalette(palette);
    return label;
}

QLineEdit* plainField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(SystemFonts::systemFont(13));
    return field;
}

// Return in a field with an action of its own runs that action alone: the
// sheet's default button (Add or Save) is for the other fields.
class OwnReturnKey final : public QObject {
public:
    // The field becomes the parent, so the filter is deleted with it and callers can drop the
    // pointer that new returns.
    OwnReturnKey(QLineEdit* field, std::function<void()> action)
        : QObject(field)
        , m_action(std::move(action))
    {
        field->installEventFilter(this);
    }

protected:
    // Returning true ends the key press here: the line edit does not see it and so emits neither
    // returnPressed nor editingFinished for it. The keypad's Enter counts as Return.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The action must not delete the field directly, since this filter is the field's child
        // and is still running. The author rows put off their rebuild for that reason.
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

} // namespace

// Builds the parts that stay for the life of the view. The field groups come with the first
// openNew or openExisting, and until then m_key, m_year, m_titleRow and m_type are null. The
// document and the counts are held by reference and must outlive the view.
ReferenceFormView::ReferenceFormView(
    LibraryDocument& document, std::optional<CitationCounts>& counts, const LookupEndpoints& endpoints, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_counts(counts)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 12);
    header->setSpacing(11);
    m_back = new QPushButton(u"\u2039 Library"_s, this);
    m_back->setFlat(true);
    m_back->setToolTip(u"Back to the library \u2014 discards this draft"_s);
    // Push buttons in a dialog are auto-default, so with the focus on this one Return would
    // discard the draft instead of saving it.
    m_back->setAutoDefault(false);
    m_title = new QLabel(this);
    m_title->setFont(SystemFonts::systemFont(15, QFont::DemiBold));
    m_save = new QPushButton(this);
    m_save->setDefault(true);
    header->addWidget(m_back);
    header->addStretch(1);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_save);
    column->addLayout(header);
    column->addWidget(makeFormRule(this, PlatformColors::withAlpha(PlatformColors::quaternaryLabelColor(), 0.65)));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(8);
    m_formError = new LibraryErrorBanner(body);
    stack->addWidget(m_formError);
    m_duplicate = new LibraryDuplicateNotice(body);
    m_duplicate->hide();
    stack->addWidget(m_duplicate);
    m_lookup = new ReferenceLookupRow(endpoints, body);
    stack->addWidget(m_lookup);
    stack->addSpacing(10);
    stack->addWidget(new FormSectionHeader(u"Reference"_s, body));
    // The holder keeps the group's place in the column: a rebuilt group is added to it and lands
    // between the same neighbours.
    m_referenceHolder = new QVBoxLayout;
    m_referenceHolder->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_referenceHolder);
    m_keyNote = note({}, body);
    stack->addWidget(m_keyNote);
    stack->addSpacing(10);
    stack->addWidget(new FormSectionHeader(u"Publication"_s, body));
    m_publicationHolder = new QVBoxLayout;
    m_publicationHolder->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_publicationHolder);
    stack->addWidget(note(u"All optional, and tailored to the type \u2014 a web page asks for its site and access "
                          u"date, an article for its volume and pages. Fields another type filled in are kept, as "
                          u"are imported BibTeX fields this form doesn't show."_s,
        body));
    stack->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    connect(m_back, &QPushButton::clicked, this, &ReferenceFormView::close);
    connect(m_save, &QPushButton::clicked, this, &ReferenceFormView::save);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the form only while the focus is inside it. The default context would react to
    // the key anywhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ReferenceFormView::close);
    connect(m_lookup, &ReferenceLookupRow::bibTeXEntered, this, &ReferenceFormView::bibTeXEntered);
    // A fetched reference can change author rows, type and fields at once, so everything is
    // rebuilt and not just the refreshed texts.
    connect(m_lookup, &ReferenceLookupRow::fetched, this, [this](const Reference& fetched) {
        m_form.applyFetchedReference(fetched);
        refreshFromForm();
    });
    connect(m_duplicate, &LibraryDuplicateNotice::mergeRequested, this, [this] {
        // The candidate is looked up again at the click, so the merge works on the document as it
        // is now. If there is none, or the merge returns false, the form stays open.
        if (const std::optional<Reference> candidate = m_form.duplicateCandidate(m_document.references());
            candidate.has_value() && m_form.mergeIntoExisting(m_document, *candidate))
            Q_EMIT closed();
    });
    connect(m_duplicate, &LibraryDuplicateNotice::keepBothRequested, this, [this] {
        m_form.duplicateOverridden = true;
        refreshNotices();
    });
}

// The lookup row is reset before the draft changes. That cancels a running lookup, whose late
// answer would otherwise be filled into the new draft.
void ReferenceFormView::openNew(const std::optional<QString>& prefillKey)
{
    m_lookup->reset();
    m_form.openNew(prefillKey);
    refreshFromForm();
}

void ReferenceFormView::openExisting(const Reference& reference)
{
    m_lookup->reset();
    m_form.openExisting(reference);
    refreshFromForm();
}

// The fields come in the order of the form's author rows.
QList<QLineEdit*> ReferenceFormView::authorFields() const
{
    QList<QLineEdit*> fields;
    for (const auto& [id, field] : m_authorFields)
        fields.append(field);
    return fields;
}

// Gives null for a field that the current type has no row for, even if the form still holds a
// value for it.
LabeledFieldRow* ReferenceFormView::publicationRow(const QString& field) const
{
    return m_publicationRows.value(field);
}

// When the form refuses to save, the view stays open and refreshNotices shows the errors the form
// has set.
void ReferenceFormView::save()
{
    // A key typed but not yet committed counts while adding; saving reads it.
    if (m_form.save(m_document)) {
        Q_EMIT closed();
        return;
    }
    refreshNotices();
}

// Neither saves nor clears anything: the draft stays in m_form until the next open call.
void ReferenceFormView::close()
{
    Q_EMIT closed();
}

// Runs on Return in the key field and again when the field is left, so one edit can lead here
// twice. The form may settle on another key or set an error, hence both refreshes afterwards.
void ReferenceFormView::commitKey()
{
    if (m_refreshing)
        return;
    m_form.commitKey(m_document, m_counts);
    refreshKeyField();
    refreshNotices();
}

// The notices come last because the key's error banner is created anew with the reference group
// and has to be filled again.
void ReferenceFormView::refreshFromForm()
{
    const bool adding = !m_form.isEditing();
    m_title->setText(adding ? u"Add Reference"_s : u"Edit Reference"_s);
    m_save->setText(adding ? u"Add"_s : u"Save"_s);
    m_keyNote->setText(adding ? u"The key is generated from the first author and year \u2014 edit it to customize."_s
                              : u"Renaming the key updates every @\u2026 citation in the text."_s);
    rebuildReferenceGroup();
    rebuildPublicationGroup();
    refreshNotices();
}

// Deletes the group at once, so a handler of a widget inside it must not call this directly but
// through a zero timer.
void ReferenceFormView::rebuildReferenceGroup()
{
    // Raised before the delete, because a key field that loses the focus while it goes away can
    // emit editingFinished, and commitKey would then run in the middle of the rebuild.
    m_refreshing = true;
    // Takes the year, title and key rows and the key's error banner with it. Their pointers are
    // stale until they are assigned again below, so nothing in between may call refreshKeyField or
    // refreshNotices.
    delete m_referenceGroup;
    m_authorFields.clear();
    m_referenceGroup = new InsetGroup(this);
    // With a single author the label is plain "Author" and there is no remove button, so the last
    // row cannot be removed here. Three rows read "Author 1" to "Author 3".
    const bool several = m_form.rows.size() > 1;
    for (qsizetype i = 0; i < m_form.rows.size(); ++i) {
        // The handlers capture the id and not the index, which would point to another author once
        // an earlier row is removed.
        const QUuid id = m_form.rows[i].id;
        auto* row = new QWidget(m_referenceGroup);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 7, 12, 7);
        layout->setSpacing(10);
        layout->addWidget(rowLabel(several ? u"Author "_s + QString::number(i + 1) : u"Author"_s, row));
        QLineEdit* field = plainField(u"Surname, First"_s, row);
        field->setText(m_form.rows[i].name);
        layout->addWidget(field, 1);
        // The generated key can depend on the author's name, so the key field is refreshed along
        // with the notices.
        connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            m_form.setAuthorName(id, text);
            refreshKeyField();
            refreshNotices();
        });
        new OwnReturnKey(field, [this, id] {
            // Submitting a row may or may not change the list. Only a new row count calls for a
            // rebuild; otherwise the widgets, the cursor and the focus stay as they are.
            const qsizetype before = m_form.rows.size();
            m_form.submitAuthorRow(id);
            if (m_form.rows.size() != before)
                QTimer::singleShot(0, this, [this] { rebuildReferenceGroup(); });
        });
        if (several) {
            RowIconButton* remove = RowIconButton::removeCircle(u"Remove author"_s, row);
            layout->addWidget(remove);
            connect(remove, &RowIconButton::clicked, this, [this, id] {
                m_form.removeAuthorRow(id);
                // After the click has left the button that goes with the row.
                QTimer::singleShot(0, this, [this] {
                    rebuildReferenceGroup();
                    refreshNotices();
                });
            });
        }
        m_authorFields.append({id, field});
        m_referenceGroup->addRow(row);
    }
    auto* addAuthor = new GroupInlineAddRow(u"Add author"_s, m_referenceGroup);
    // The clicked row belongs to the group that is about to be deleted, so the rebuild waits for
    // the event loop. With the view as context, the timer's call is dropped if the view is
    // destroyed first.
    connect(addAuthor, &GroupInlineAddRow::clicked, this, [this] {
        m_form.addAuthorRow();
        QTimer::singleShot(0, this, [this] { rebuildReferenceGroup(); });
    });
    m_referenceGroup->addRow(addAuthor);

    m_year = new LabeledFieldRow(u"Year"_s, u"1953"_s, {.labelWidth = labelWidth}, m_referenceGroup);
    m_year->setValue(m_form.yearInput);
    // Connected after setValue, so that filling the row cannot count as an edit.
    connect(m_year, &LabeledFieldRow::valueEdited, this, [this](const QString& text) {
        m_form.setYearInput(text);
        refreshKeyField();
        refreshNotices();
    });
    m_referenceGroup->addRow(m_year);
    m_titleRow = new LabeledFieldRow(
        u"Title"_s, u"Title of the work"_s, {.labelWidth = labelWidth, .multiline = true}, m_referenceGroup);
    m_titleRow->setValue(m_form.titleInput);
    // Unlike the year and the author names, the title leaves the key field alone.
    connect(m_titleRow, &LabeledFieldRow::valueEdited, this, [this](const QString& text) {
        m_form.titleInput = text;
        refreshNotices();
    });
    m_referenceGroup->addRow(m_titleRow);

    auto* keyBlock = new QWidget(m_referenceGroup);
    auto* keyColumn = new QVBoxLayout(keyBlock);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(6);
    auto* keyRow = new QHBoxLayout;
    keyRow->setContentsMargins(12, 7, 12, 7);
    keyRow->setSpacing(10);
    keyRow->addWidget(rowLabel(u"Citation key"_s, keyBlock));
    auto* at = new QLabel(u"@"_s, keyBlock);
    at->setFont(SystemFonts::monospacedSystemFont(12, QFont::Medium));
    QPalette accent = at->palette();
    accent.setColor(QPalette::WindowText, PlatformColors::controlAccentColor());
    // A label draws with WindowText and a line edit with Text, so setting both lets one palette
    // colour the "@" and the key.
    accent.setColor(QPalette::Text, PlatformColors::controlAccentColor());
    at->setPalette(accent);
    m_key = plainField(u"key"_s, keyBlock);
    m_key->setFont(SystemFonts::monospacedSystemFont(12, QFont::Medium));
    m_key->setPalette(accent);
    m_key->setText(m_form.keyInput);
    auto* keyPair = new QHBoxLayout;
    keyPair->setSpacing(1);
    keyPair->addWidget(at);
    keyPair->addWidget(m_key, 1);
    keyRow->addLayout(keyPair, 1);
    keyColumn->addLayout(keyRow);
    m_keyError = new LibraryErrorBanner(keyBlock);
    auto* errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(12, 0, 12, 0);
    errorRow->addWidget(m_keyError);
    keyColumn->addLayout(errorRow);
    // The key field itself is not refreshed here, so the text is not rewritten under the cursor
    // while the user types.
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.setKeyByUser(text);
        refreshNotices();
    });
    // Return and leaving the field both end an edit of the key.
    new OwnReturnKey(m_key, [this] { commitKey(); });
    connect(m_key, &QLineEdit::editingFinished, this, &ReferenceFormView::commitKey);
    m_referenceGroup->addRow(keyBlock);
    m_referenceHolder->addWidget(m_referenceGroup);
    m_refreshing = false;
    refreshKeyField();
    // The form names the row that should get the focus. The request is used up below, so a later
    // rebuild does not pull the focus back to it.
    if (m_form.focusedAuthorRow.has_value())
        for (const auto& [id, field] : m_authorFields)
            if (id == *m_form.focusedAuthorRow)
                field->setFocus(Qt::OtherFocusReason);
    m_form.focusedAuthorRow.reset();
}

// Rows are filled from m_form.fieldInputs, which a change of type leaves alone: a value without a
// row under the new type shows up again when the user switches back.
void ReferenceFormView::rebuildPublicationGroup()
{
    delete m_publicationGroup;
    m_publicationRows.clear();
    m_publicationGroup = new InsetGroup(this);
    auto* typeRow = new QWidget(m_publicationGroup);
    auto* typeLayout = new QHBoxLayout(typeRow);
    typeLayout->setContentsMargins(12, 7, 12, 7);
    typeLayout->addWidget(rowLabel(u"Type"_s, typeRow));
    m_type = new QComboBox(typeRow);
    // The kinds in their seven groups, each under a heading that cannot be
    // chosen; an imported entry type that names no kind in an eighth.
    const auto addHeading = [this](const QString& title) {
        // The invalid data marks a heading: the activated handler tells it from a kind by that.
        m_type->addItem(title, QVariant());
        // A combo box has a QStandardItemModel unless given another, and only its items let single
        // entries be disabled. The heading just added is the last item.
        if (auto* model = qobject_cast<QStandardItemModel*>(m_type->model())) {
            QStandardItem* heading = model->item(m_type->count() - 1);
            heading->setFlags(heading->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            QFont font = heading->font();
            font.setBold(true);
            heading->setFont(font);
        }
    };
    for (const ReferenceTypeGroup& group : referenceTypeGroups()) {
        addHeading(group.title);
        for (const ReferenceType type : group.types)
            m_type->addItem(u"   "_s + label(type), QVariant::fromValue(int(type)));
    }
    // The else branch reads knownType() unchecked, so a choice without a raw entry type must have
    // a known one.
    if (const std::optional<QString> raw = m_form.typeChoice.rawEntryType(); raw.has_value()) {
        addHeading(u"Imported"_s);
        m_type->addItem(u"   "_s + *raw, QVariant::fromValue(rawChoiceData));
        m_type->setCurrentIndex(m_type->count() - 1);
    } else {
        // Searched by data because the headings take up indexes too: with the first heading at 0,
        // the first kind sits at 1.
        m_type->setCurrentIndex(m_type->findData(int(*m_form.typeChoice.knownType())));
    }
    typeLayout->addWidget(m_type, 1);
    // activated reports the user's choices only, so setCurrentIndex above does not trigger it. The
    // validity test matters because an invalid variant converts to 0, which would pass for a kind.
    // The imported option is listed only while it is the current choice, so picking it changes
    // nothing.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = m_type->itemData(index);
        if (!chosen.isValid() || chosen.toInt() == rawChoiceData)
            return;
        m_form.typeChoice = ReferenceTypeChoice::known(ReferenceType(chosen.toInt()));
        QTimer::singleShot(0, this, [this] { rebuildPublicationGroup(); });
    });
    m_publicationGroup->addRow(typeRow);
    // An imported entry type gets the slots of the "other" kind.
    const ReferenceType type = m_form.typeChoice.knownType().value_or(ReferenceType::other);
    for (const ReferenceFieldSlot& slot : ReferenceFieldSlot::slots(type)) {
        auto* row = new LabeledFieldRow(slot.label, slot.placeholder,
            {.labelWidth = labelWidth, .multiline = slot.isMultiline}, m_publicationGroup);
        row->setValue(m_form.fieldInputs.value(slot.field));
        // The field name is copied into the handler, which outlives the loop's slot.
        connect(row, &LabeledFieldRow::valueEdited, this, [this, name = slot.field](const QString& text) {
            m_form.fieldInputs.insert(name, text);
            refreshNotices();
        });
        if (slot.accessory != ReferenceFieldSlot::Accessory::none)
            addOpenButton(row, slot.accessory);
        m_publicationRows.insert(slot.field, row);
        m_publicationGroup->addRow(row);
    }
    m_publicationHolder->addWidget(m_publicationGroup);
}

// The address is worked out from the row's current text, both after each edit and at the click, so
// the button does not follow an old value. It is a child of the row and the context of both
// connections, which therefore end with it.
void ReferenceFormView::addOpenButton(LabeledFieldRow* row, ReferenceFieldSlot::Accessory accessory)
{
    const bool isDOI = accessory == ReferenceFieldSlot::Accessory::doi;
    auto* button = new RowIconButton(FormSymbols::Symbol::arrowUpRightSquare,
        isDOI ? u"Open DOI in the browser"_s : u"Open URL in the browser"_s, PlatformColors::controlAccentColor(), row);
    button->setObjectName(isDOI ? u"openDOI"_s : u"openURL"_s);
    row->setTrailing(button);
    const auto address = [row, isDOI] {
        return isDOI ? ReferenceWebAddresses::doiURL(row->value()) : ReferenceWebAddresses::webURL(row->value());
    };
    const auto follow = [button, address] { button->setEnabled(address().has_value()); };
    // Sets the state for the value the row already holds; later edits go through the connection.
    follow();
    connect(row, &LabeledFieldRow::valueEdited, button, follow);
    connect(button, &RowIconButton::clicked, button, [address] {
        if (const std::optional<QUrl> url = address())
            QDesktopServices::openUrl(*url);
    });
}

// Writes only a differing text, since setText moves the cursor to the end and drops the undo
// history. The null tests cover calls before the first group exists.
void ReferenceFormView::refreshKeyField()
{
    if (m_key != nullptr && m_key->text() != m_form.keyInput) {
        const QSignalBlocker quiet(m_key);
        m_key->setText(m_form.keyInput);
    }
    if (m_keyError != nullptr)
        m_keyError->setMessage(m_form.keyError);
}

// Searches the document's references for a duplicate after each edit that calls it. The notice
// gets its text before it is shown, so it does not appear with that of an earlier candidate.
void ReferenceFormView::refreshNotices()
{
    m_formError->setMessage(m_form.formError);
    if (m_keyError != nullptr)
        m_keyError->setMessage(m_form.keyError);
    const std::optional<Reference> candidate = m_form.duplicateCandidate(m_document.references());
    if (candidate.has_value())
        m_duplicate->setText(LibraryDuplicateNotice::noticeText(*candidate));
    m_duplicate->setVisible(candidate.has_value());
}

} // namespace lumivarka
