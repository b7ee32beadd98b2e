/*
 * Shows one author as an editable card and reports changes to its owner. The card edits its own
 * copy of the author and sends the whole copy with each edit, while moving, removing, changing
 * role and saving are only requested by signals. The header is built once; the body below it is
 * thrown away and rebuilt whenever the set of rows changes. Values coming from outside go through
 * setAuthor, which updates rows in place where it can so that typing is not disturbed. Dragging
 * the handle carries just the author's id, with a painted picture of the card under the pointer.
 */
#include "panels/AuthorCardView.h"

#include "formkit/AddParameterRow.h"
#include "formkit/FormDivider.h"
#include "formkit/InsetGroup.h"
#include "formkit/LabeledFieldRow.h"
#include "formkit/RowIconButton.h"
#include "panels/AuthorDrag.h"
#include "panels/AuthorListEditing.h"
#include "panels/MetadataFieldRow.h"
#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The help text is also the accessible name, because a bare glyph tells a screen reader nothing
// useful.
QToolButton* glyphButton(const QString& glyph, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    return button;
}

QString roleTitle(ContributorRole role)
{
    switch (role) {
    case ContributorRole::author:
        return u"Author"_s;
    case ContributorRole::investigator:
        return u"Investigator"_s;
    case ContributorRole::collaborator:
        return u"Collaborator"_s;
    }
    return {};
}

} // namespace

// The author and the options must be stored before build runs, since the widgets are made from the
// members and not from the arguments.
AuthorCardView::AuthorCardView(const AuthorEntry& author, Options options, QWidget* parent)
    : QWidget(parent)
    , m_author(author)
    , m_options(std::move(options))
{
    build();
}

// Judges only the form of the text. Blank text is not invalid, so a row that was just added shows
// no error before something is typed. For example, 0000-0002-1825-0097 passes, and the last place
// may also be x or X, but 0000-0002-1825 fails.
bool AuthorCardView::isInvalidOrcid(const QString& orcid)
{
    const QString trimmed = unicode::trimmedSpacesAndTabs(orcid).toString();
    if (trimmed.isEmpty())
        return false;
    // Anchored to the whole text: "$" alone would let a final line break by.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(u"\\d{4}-\\d{4}-\\d{4}-\\d{3}[\\dXx]"_s));
    // \d would also take digits of other scripts.
    for (const QChar c : trimmed) {
        if (c.isDigit() && (c < u'0' || c > u'9'))
            return true;
    }
    return !form.match(trimmed).hasMatch();
}

// Offers a kind only while no field of the author has it, keeping the order of metadataKinds. A
// field stores a label and not a kind, so the label is turned back into a kind for the comparison.
QList<MetadataKind> AuthorCardView::availableKinds(const AuthorEntry& author)
{
    QList<MetadataKind> kinds;
    for (const MetadataKind kind : metadataKinds(MetadataScope::author)) {
        const bool present = std::ranges::any_of(
            author.fields, [kind](const MetadataField& field) { return metadataKindFromLabel(field.label) == kind; });
        if (!present)
            kinds.append(kind);
    }
    return kinds;
}

// Makes the parts that last as long as the card. The name field lives here and not in the body, so
// a body rebuild leaves its focus and cursor alone.
void AuthorCardView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* group = new InsetGroup(this);
    outer->addWidget(group);

    auto* header = new QWidget(group);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    // An author who can move neither up nor down has nowhere to be dragged, so the handle is left
    // out and m_handle keeps its initial value.
    if (m_options.canMoveUp || m_options.canMoveDown) {
        auto* handle = new QLabel(u"≡"_s, header);
        handle->setFixedSize(20, 20);
        handle->setAlignment(Qt::AlignCenter);
        handle->setToolTip(u"Drag to reorder"_s);
        handle->setCursor(Qt::OpenHandCursor);
        QPalette palette = handle->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
        handle->setPalette(palette);
        // A plain label has no signals for pressing and dragging, so the card watches the label's
        // mouse events in eventFilter.
        handle->installEventFilter(this);
        m_handle = handle;
        row->addWidget(handle);
    }
    if (m_options.index) {
        auto* number = new QLabel(QString::number(*m_options.index) + u"."_s, header);
        number->setFixedWidth(20);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont font = number->font();
        font.setBold(true);
        number->setFont(font);
        QPalette palette = number->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
        number->setPalette(palette);
        row->addWidget(number);
    }
    m_name = new QLineEdit(m_author.name, header);
    m_name->setFrame(false);
    m_name->setPlaceholderText(u"Author name"_s);
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    // textEdited fires for the user's typing but not for setText, so a name set by setAuthor is
    // not reported back as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_author.name = text;
        emitEdit(u"name"_s);
    });
    connect(m_name, &QLineEdit::returnPressed, this, &AuthorCardView::submitRequested);
    row->addWidget(m_name, 1);

    if (m_options.offersSaveToLibrary) {
        auto* save = new RowIconButton(FormSymbols::Symbol::plusCircleFill,
            u"Save to People (Settings ▸ Authors) for reuse in other papers"_s, PlatformColors::secondaryLabelColor(),
            header);
        connect(save, &QAbstractButton::clicked, this, &AuthorCardView::saveToLibraryRequested);
        m_save = save;
        m_trailing.append(save);
    }
    if (m_options.offersRoleMenu) {
        auto* roles = glyphButton(u"Role"_s, u"Role"_s, header);
        // glyphButton fixes both dimensions at 22. The word needs more width, so the width limits
        // are lifted again and only the height stays fixed.
        roles->setMinimumSize(0, 22);
        roles->setMaximumSize(QWIDGETSIZE_MAX, 22);
        m_roleMenu = new QMenu(roles);
        for (const ContributorRole role : allCases<ContributorRole>()) {
            QAction* item = m_roleMenu->addAction(roleTitle(role));
            item->setCheckable(true);
            item->setChecked(role == m_author.role);
            // Clicking a checkable action flips its check mark before this runs. The mark is set
            // back to the current role, because the change is only requested here and the owner
            // decides. With the role author, choosing Investigator clears that mark again and
            // emits the request; choosing Author restores its mark and emits nothing.
            connect(item, &QAction::triggered, this, [this, role, item] {
                item->setChecked(role == m_author.role);
                if (role != m_author.role)
                    Q_EMIT roleChangeRequested(role);
            });
        }
        roles->setMenu(m_roleMenu);
        roles->setPopupMode(QToolButton::InstantPopup);
        roles->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
        m_trailing.append(roles);
    }
    auto* up = glyphButton(u"⌃"_s, u"Move up"_s, header);
    // The move buttons are made even when they cannot be used and are then merely disabled, so
    // this part of the header has the same width on the first, middle and last card.
    up->setEnabled(m_options.canMoveUp);
    connect(up, &QToolButton::clicked, this, &AuthorCardView::moveUpRequested);
    m_moveUp = up;
    auto* down = glyphButton(u"⌄"_s, u"Move down"_s, header);
    down->setEnabled(m_options.canMoveDown);
    connect(down, &QToolButton::clicked, this, &AuthorCardView::moveDownRequested);
    m_moveDown = down;
    auto* remove = RowIconButton::removeCircle(u"Remove author"_s, header);
    connect(remove, &QAbstractButton::clicked, this, &AuthorCardView::removeRequested);
    m_remove = remove;
    m_trailing.append({up, down, remove});
    // These show on hover only and are for the mouse: Tab goes from the name
    // straight to the affiliation.
    for (QWidget* control : m_trailing) {
        control->setFocusPolicy(Qt::NoFocus);
        row->addWidget(control);
    }
    // Has to come after m_trailing is filled, as it gives every control in that list its opacity
    // effect and starts it hidden.
    setHovered(false);
    group->addRow(header);

    auto* body = new QWidget(group);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    group->addRow(body);
    rebuildBody();
}

// Makes all body rows anew from m_author and m_options, so both must be up to date before the
// call. Handlers inside the body do not call it directly but through a zero timer, which lets the
// clicked button or menu finish its own event first.
void AuthorCardView::rebuildBody()
{
    // takeAt hands over the layout item, which must be deleted here. The widget in it belongs to
    // its parent and is deleted separately, once control is back in the event loop.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old rows are about to go, and not all of them are necessarily made again. Cleared
    // pointers let setAuthor and refreshOrcidMessage see that a row is absent.
    m_fieldRows.clear();
    m_orcid = nullptr;
    m_orcidMessage = nullptr;
    m_corresponding = nullptr;
    QWidget* host = m_body->parentWidget();

    m_affiliation = new LabeledFieldRow(u"Affiliation"_s, u"Affiliation"_s, {.labelWidth = m_options.labelWidth}, host);
    m_affiliation->setValue(m_author.affiliation);
    connect(m_affiliation, &LabeledFieldRow::valueEdited, this, [this](const QString& text) {
        m_author.affiliation = text;
        emitEdit(u"affiliation"_s);
    });
    // The reuse menu is always made and only shown while there is something
    // to reuse, so that the first affiliation typed anywhere does not remake
    // the row the user is typing in.
    m_affiliationReuse = glyphButton(u"⌄"_s, u"Reuse an existing affiliation"_s, m_affiliation);
    // As a child of the button, the menu goes away together with the affiliation row.
    m_affiliationMenu = new QMenu(m_affiliationReuse);
    fillAffiliationMenu();
    m_affiliationReuse->setMenu(m_affiliationMenu);
    m_affiliationReuse->setPopupMode(QToolButton::InstantPopup);
    m_affiliationReuse->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
    m_affiliationReuse->setFocusPolicy(Qt::NoFocus);
    m_affiliation->setTrailing(m_affiliationReuse);
    m_affiliationReuse->setVisible(!m_options.existingAffiliations.isEmpty());
    m_body->addWidget(m_affiliation);

    // A blank ORCID normally has no row. m_orcidAdded keeps an empty row on show after the user
    // has asked for one in the menu, when there is no text yet to justify it.
    const bool showsOrcid = m_orcidAdded || !unicode::trimmedSpacesAndTabs(m_author.orcid).isEmpty();
    if (showsOrcid) {
        m_body->addWidget(new FormDivider(host));
        m_orcid = new LabeledFieldRow(
            u"ORCID"_s, u"0000-0000-0000-0000"_s, {.labelWidth = m_options.labelWidth, .monospaced = true}, host);
        m_orcid->setValue(m_author.orcid);
        connect(m_orcid, &LabeledFieldRow::valueEdited, this, [this](const QString& text) {
            m_author.orcid = text;
            refreshOrcidMessage();
            emitEdit(u"orcid"_s);
        });
        auto* removeOrcid = RowIconButton::removeCircle(u"Remove ORCID"_s, m_orcid);
        // Both the text and m_orcidAdded must be reset, or the rebuild would bring the row back
        // empty.
        connect(removeOrcid, &QAbstractButton::clicked, this, [this] {
            m_author.orcid.clear();
            m_orcidAdded = false;
            emitEdit(u"remove orcid"_s);
            // With the card as the timer's context, the call is dropped if the card is destroyed
            // before the timer fires, for instance by an owner reacting to the edit just emitted.
            QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
        });
        m_orcid->setTrailing(removeOrcid);
        m_body->addWidget(m_orcid);
        m_orcidMessage = new QLabel(u"An ORCID iD is 16 digits in groups of 4 — e.g. 0000-0002-1825-0097."_s, host);
        m_orcidMessage->setContentsMargins(12, 0, 12, 6);
        QPalette red = m_orcidMessage->palette();
        red.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
        m_orcidMessage->setPalette(red);
        m_orcidMessage->setWordWrap(true);
        m_body->addWidget(m_orcidMessage);
        // Sets the first state of the message: it stays hidden for a blank or well-formed ORCID.
        refreshOrcidMessage();
    }

    for (const MetadataField& field : m_author.fields) {
        m_body->addWidget(new FormDivider(host));
        auto* row = new MetadataFieldRow(
            field, MetadataScope::author, m_options.labelWidth, m_options.language, nullptr, host);
        // The handlers keep the id and not a position or a reference, because removing or adding a
        // field shifts the list and may move its elements in memory.
        const QUuid id = field.id;
        connect(row, &MetadataFieldRow::fieldEdited, this, [this, id](const MetadataField& edited) {
            for (MetadataField& mine : m_author.fields) {
                if (mine.id == id)
                    mine = edited;
            }
            // The id in the text tells edits of one field apart from edits of another.
            emitEdit(u"field "_s + id.toString());
        });
        connect(row, &MetadataFieldRow::removeRequested, this, [this, id] {
            m_author.fields.removeIf([id](const MetadataField& entry) { return entry.id == id; });
            emitEdit(u"remove field"_s);
            QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
        });
        m_fieldRows.append(row);
        m_body->addWidget(row);
    }

    if (m_author.isCorresponding) {
        m_body->addWidget(new FormDivider(host));
        m_corresponding = new QWidget(host);
        auto* row = new QHBoxLayout(m_corresponding);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        auto* label = new QLabel(u"Corresponding author"_s, m_corresponding);
        // Lines up with the label column of the other rows, but grows when the text needs more
        // room than that column.
        label->setMinimumWidth(std::max(m_options.labelWidth, label->sizeHint().width()));
        row->addWidget(label);
        row->addStretch(1);
        auto* remove = RowIconButton::removeCircle(u"Remove corresponding flag"_s, m_corresponding);
        connect(remove, &QAbstractButton::clicked, this, [this] {
            m_author.isCorresponding = false;
            emitEdit(u"corresponding"_s);
            QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
        });
        row->addWidget(remove);
        m_body->addWidget(m_corresponding);
    }

    m_body->addWidget(new FormDivider(host));
    m_addMenu = new QMenu(host);
    // The menu offers just what the card does not show yet, which is why each choice that adds a
    // row also rebuilds the body and with it this menu.
    if (!showsOrcid) {
        connect(m_addMenu->addAction(u"ORCID"_s), &QAction::triggered, this, [this] {
            // No edit is emitted: the author itself is unchanged until something is typed into the
            // new row.
            m_orcidAdded = true;
            QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
        });
    }
    if (!m_author.isCorresponding) {
        connect(m_addMenu->addAction(u"Corresponding author"_s), &QAction::triggered, this, [this] {
            m_author.isCorresponding = true;
            emitEdit(u"corresponding"_s);
            QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
        });
    }
    for (const MetadataKind kind : availableKinds(m_author)) {
        // The title may be in the language from the options, but the stored label below is the one
        // without a language. availableKinds reads that stored label to see that the kind is now
        // in use.
        const QString title = m_options.language ? label(kind, *m_options.language) : label(kind);
        connect(m_addMenu->addAction(title), &QAction::triggered, this, [this, kind] {
            m_author.fields.append(MetadataField{.label = label(kind)});
            emitEdit(u"add field"_s);
            QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
        });
    }
    m_addMenu->addSeparator();
    connect(m_addMenu->addAction(u"Custom…"_s), &QAction::triggered, this, [this] {
        m_author.fields.append(MetadataField{});
        emitEdit(u"add field"_s);
        QTimer::singleShot(0, this, &AuthorCardView::rebuildBody);
    });
    m_body->addWidget(new AddParameterRow(u"Add parameter"_s, m_addMenu, host));
}

// Takes in a value from the owner. If it equals the card's copy, as when the owner hands back what
// an edit has just sent, nothing is touched and the cursor stays where it is.
void AuthorCardView::setAuthor(const AuthorEntry& author)
{
    if (author == m_author)
        return;
    // The shape is what decides which rows exist: the fields by id and order, the corresponding
    // flag, and whether the ORCID is blank. If an ORCID arrives where there was none, there is no
    // row to put it in, so the body must be rebuilt. A new affiliation text leaves the shape as it
    // is.
    const bool sameShape = author.fields.size() == m_author.fields.size()
        && author.isCorresponding == m_author.isCorresponding
        && unicode::trimmedSpacesAndTabs(author.orcid).isEmpty()
            == unicode::trimmedSpacesAndTabs(m_author.orcid).isEmpty()
        && std::ranges::equal(author.fields, m_author.fields,
            [](const MetadataField& a, const MetadataField& b) { return a.id == b.id; });
    // Must follow the comparison above, which needs the old value, and precede rebuildBody, which
    // reads the new one.
    m_author = author;
    // setText moves the cursor to the end even for equal text, so it is called only when the text
    // differs.
    if (m_name->text() != author.name)
        m_name->setText(author.name);
    if (!sameShape) {
        rebuildBody();
        return;
    }
    if (m_affiliation->value() != author.affiliation)
        m_affiliation->setValue(author.affiliation);
    // The row can be missing here, when both the old and the new ORCID are blank.
    if (m_orcid != nullptr && m_orcid->value() != author.orcid) {
        m_orcid->setValue(author.orcid);
        refreshOrcidMessage();
    }
    for (qsizetype i = 0; i < m_fieldRows.size() && i < author.fields.size(); ++i)
        m_fieldRows[i]->setField(author.fields[i]);
}

// Refills the menu and shows or hides its button without a rebuild, so this can be called while
// the user is typing in this card.
void AuthorCardView::setExistingAffiliations(const QStringList& affiliations)
{
    if (affiliations == m_options.existingAffiliations)
        return;
    m_options.existingAffiliations = affiliations;
    fillAffiliationMenu();
    if (m_affiliationReuse != nullptr)
        m_affiliationReuse->setVisible(!affiliations.isEmpty());
}

void AuthorCardView::setOffersSaveToLibrary(bool offers)
{
    m_options.offersSaveToLibrary = offers;
    if (m_save != nullptr)
        m_save->setVisible(offers);
}

void AuthorCardView::fillAffiliationMenu()
{
    if (m_affiliationMenu == nullptr)
        return;
    // Clearing deletes the old actions, which the menu owns, and their connections end with them.
    m_affiliationMenu->clear();
    for (const QString& affiliation : std::as_const(m_options.existingAffiliations)) {
        // The text is captured by value, since the list it comes from can be replaced while the
        // action still exists.
        connect(m_affiliationMenu->addAction(affiliation), &QAction::triggered, this, [this, affiliation] {
            m_author.affiliation = affiliation;
            m_affiliation->setValue(affiliation);
            emitEdit(u"affiliation menu"_s);
        });
    }
}

// Sends the full current copy, so callers change m_author first and emit afterwards. The text says
// what kind of change it was.
void AuthorCardView::emitEdit(const QString& what)
{
    Q_EMIT edited(m_author, what);
}

void AuthorCardView::refreshOrcidMessage()
{
    if (m_orcidMessage != nullptr)
        m_orcidMessage->setVisible(isInvalidOrcid(m_author.orcid));
}

// The effect is made on the first call and reused later; the control takes ownership of it. Only
// the opacity changes between calls.
void AuthorCardView::setHovered(bool hovered)
{
    // Hidden controls keep their place, so the name field keeps its width.
    for (QWidget* control : std::as_const(m_trailing)) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(control);
            control->setGraphicsEffect(effect);
        }
        effect->setOpacity(hovered ? 1.0 : 0.0);
    }
}

// Enter and Leave are only observed here and still go on to the base class.
bool AuthorCardView::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        setHovered(true);
    else if (event->type() == QEvent::Leave)
        setHovered(false);
    return QWidget::event(event);
}

// Turns a press and a move on the handle into a drag. Press, release and moves while pressed are
// consumed; other events, and those of other objects, go to the base class.
bool AuthorCardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressPoint = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_pressedOnHandle = true;
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_pressedOnHandle) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Waits for the platform's drag distance, so that a click with a slight tremor does
            // not start a drag. The distance is the sum of both directions: with a limit of 10, a
            // move of 6 across and 4 down is enough.
            if ((at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag starts, because startDrag returns only when the drag is
                // over, and the release that ends it may not reach the handle.
                m_pressedOnHandle = false;
                startDrag();
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_pressedOnHandle = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The payload is only the author's id, so whoever takes the drop has to look the author up by it.
// The mime data belongs to the drag once it is set.
void AuthorCardView::startDrag()
{
    auto* drag = new QDrag(this);
    auto* payload = new QMimeData;
    payload->setData(authorDrag::mimeType, authorList::canonicalIDText(m_author.id).toUtf8());
    drag->setMimeData(payload);
    const QImage preview = dragPreview(m_author, m_options.index, devicePixelRatioF());
    drag->setPixmap(QPixmap::fromImage(preview));
    // The card starts at 8, 5 inside the picture because of the shadow margin, so the pointer
    // holds it 8 points in and 11 points down from its corner.
    drag->setHotSpot(QPoint(16, 16));
    Q_EMIT dragStarted();
    // Blocks until the drop or a cancel, so dragEnded follows dragStarted in either case.
    drag->exec(Qt::MoveAction);
    Q_EMIT dragEnded();
}

// Works from its arguments alone and reads no member, so the picture does not depend on what state
// the card's widgets are in.
QImage AuthorCardView::dragPreview(const AuthorEntry& author, std::optional<int> index, qreal devicePixelRatio)
{
    constexpr int width = 280;
    constexpr int padding = 12;
    constexpr int shadow = 8;
    const QFont titleFont = SystemFonts::systemFont(13, QFont::DemiBold);
    const QFont affiliationFont = SystemFonts::systemFont(11, QFont::Normal);
    const QFont badgeFont = SystemFonts::systemFont(9, QFont::Bold);
    // A nameless author is still recognisable by position: index 3 gives "Author 3", and without
    // an index it is just "Author".
    const QString title = !author.name.isEmpty() ? author.name
        : index                                  ? u"Author "_s + QString::number(*index)
                                                 : u"Author"_s;
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF affiliationMetrics(affiliationFont);
    const double rowHeight = std::max(16.0, titleMetrics.height());
    const bool hasAffiliation = !author.affiliation.isEmpty();
    // The row is at least 16 high so that the badge fits. With a title no taller than that and no
    // affiliation, the card is 24 + 16 = 40 points high.
    const double height = padding * 2 + rowHeight + (hasAffiliation ? 6 + affiliationMetrics.height() : 0);

    const QSizeF size(width + shadow * 2, height + shadow * 2);
    // The image is sized in device pixels: 280 + 16 = 296 points across become 592 pixels at a
    // ratio of 2. Setting the ratio before the painter is opened lets all drawing below use
    // points.
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new image has undefined contents, so it must be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card sits 3 points above the middle to leave room for the lowered shadow. The widest
    // ring reaches 6 points out, so it ends 2 points below the top edge of the image and 2 above
    // the bottom edge.
    const QRectF card(shadow, shadow - 3, width, height);
    // A soft shadow 3 points down: a few widening rings of faint black.
    for (int ring = 6; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        // The alpha comes to 5.1 and is cut to 5. The rings lie on top of one another, so the
        // shade adds up towards the card and only a single layer shows at the rim.
        painter.setBrush(QColor(0, 0, 0, int(0.12 * 255 / 6)));
        painter.drawRoundedRect(card.translated(0, 3).adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
    }
    painter.setBrush(QApplication::palette().color(QPalette::Window));
    painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.1), 0.5));
    painter.drawRoundedRect(card, 8, 8);

    double x = card.left() + padding;
    const double rowTop = card.top() + padding;
    if (index) {
        const QRectF badge(x, rowTop + (rowHeight - 16) / 2, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.1));
        painter.drawEllipse(badge);
        painter.setFont(badgeFont);
        painter.setPen(PlatformColors::controlAccentColor());
        painter.drawText(badge, Qt::AlignCenter, QString::number(*index));
        // Skips the 16-point badge and a gap of 6, so the title starts at 42 instead of 20.
        x += 16 + 6;
    }
    painter.setFont(titleFont);
    painter.setPen(PlatformColors::labelColor());
    // Ends at the right padding: 288 - 12 - 42 leaves 234 points with a badge, and 256 without
    // one. Longer titles are cut with an ellipsis.
    const double textWidth = card.right() - padding - x;
    painter.drawText(QRectF(x, rowTop, textWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    if (hasAffiliation) {
        painter.setFont(affiliationFont);
        painter.setPen(PlatformColors::secondaryLabelColor());
        // The affiliation starts at the left padding, under the badge, so it has the full 256
        // points whether or not there is an index.
        const double lineWidth = card.width() - 2 * padding;
        painter.drawText(QRectF(card.left() + padding, rowTop + rowHeight + 6, lineWidth, affiliationMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            affiliationMetrics.elidedText(author.affiliation, Qt::ElideRight, lineWidth));
    }
    return image;
}

} // namespace lumivarka
