/*
 * Turns a typed "@" or a picker command into an inline chip in the manuscript text: a citation, a
 * computed value, or a reference to a figure, table, equation or supplement. In the search, the
 * session is opened on the "@", each refresh reads the query back from the text and feeds the
 * panel, and a pick replaces the text from the "@" to the caret. In the menus, the caret position
 * is stored first, a builder fills the menu, and the triggered action inserts there. Both ways
 * meet in replaceWithChip and share m_mentionLocation, so that must be set before a menu pick and
 * cleared after.
 */
#include "inline/MentionElements.h"

#include "editor/BodyTextAttributes.h"
#include "editor/CaretPopupPlace.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ImageFileDialog.h"
#include "editor/LibraryDrawerProvider.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "editor/ReferenceAdoption.h"
#include "editor/TextUndoRecorder.h"
#include "elements/EmbeddedElements.h"
#include "inline/CrossReferenceTargets.h"
#include "manuscript/ElementID.h"
#include "model/ComputeCache.h"
#include "model/Supplement.h"
#include "model/ValueDisplay.h"
#include "references/ZoteroDesktop.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/ChipStyle.h"
#include "richtext/CitationChip.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"
#include "richtext/ValuePillText.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

Q_LOGGING_CATEGORY(lcMentions, "lumivarka.mentions")

namespace {

// Text typed while a picker menu at the caret shows is the writer's text:
// the menu closes and the keys go on to the text view. The menu keeps the
// keys that work it (arrows, Return, Escape, Tab) and those with Ctrl or Alt.
class TypingPassesThrough final : public QObject {
public:
    // The menu is the parent, so the filter is deleted with it and needs no owner of its own. The
    // text view is held by a guarded pointer because it does not belong to this object.
    TypingPassesThrough(QMenu& menu, QWidget& text)
        : QObject(&menu)
        , m_text(&text)
    {
        menu.installEventFilter(this);
    }

protected:
    // Returning false leaves the event to the menu; returning true swallows it, so a forwarded key
    // does not also work the menu's own shortcuts.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || m_text == nullptr)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is left out of the mask so that capitals pass through. Arrows carry no text and
        // Return carries a control character, so both stay with the menu. A space is printable, so
        // it closes the menu and is typed.
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || key->text().isEmpty()
            || !key->text().at(0).isPrint())
            return false;
        QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        // Closing the menu runs handlers, and this filter is the menu's child. The local guarded
        // copy depends on neither, and it turns null if the text view goes in the meantime.
        QPointer<QWidget> text = m_text;
        static_cast<QMenu*>(watched)->close();
        if (text != nullptr)
            QCoreApplication::sendEvent(text, &forwarded);
        return true;
    }

private:
    QPointer<QWidget> m_text;
};

} // namespace

const QString MentionElements::zoteroDisabledHint
    = u"To search Zotero, turn on \u201CAllow other applications\u2026\u201D in Zotero \u25B8 Settings \u25B8 Advanced"_s;
// In a picker menu this and the next message appear as a single disabled entry when the builder
// found nothing to offer.
const QString MentionElements::noValuesMessage = u"No values yet \u2014 assign a variable in a code cell first"_s;
const QString MentionElements::nothingToReferenceMessage
    = u"Nothing to reference yet \u2014 add a figure, table, or equation first"_s;

namespace {

// 64 MiB, that is 67,108,864 bytes. A file of exactly this size is still accepted; one byte more
// is refused.
constexpr qint64 imagePickerSizeLimit = 64LL * 1024 * 1024;

// Characters after which a chip needs no extra space in front: blanks, line ends, opening brackets
// and the no-break space (0x00A0). The set is built on first use and then shared.
const QSet<QChar>& noSpaceBefore()
{
    static const QSet<QChar> characters{u' ', u'\n', u'\t', u'(', u'[', QChar(0x00A0)};
    return characters;
}

// An empty name from the labels falls back to a fixed word, so that an entry does not read as a
// bare number.
QString kindName(const DocumentLabels& labels, ReferenceKind kind)
{
    const QString name = labels.kindName(kind);
    if (!name.isEmpty())
        return name;
    return labels.abbreviated ? u"Fig."_s : u"Figure"_s;
}

// Values that print as objects (plots, handles with addresses) are no
// values a writer would put in a sentence.
bool looksLikeObject(const QString& value)
{
    // Finds a default object print anywhere in the value, such as "<Axes at 0x7f3a>". Excluding
    // ">" keeps the match inside one pair of brackets, so "<b> at 0x1f" does not count.
    static const QRegularExpression address(u"<[^>]* at 0x[0-9a-fA-F]+>"_s);
    return value.contains(u"matplotlib"_s) || value.contains(u"Figure size"_s) || value.contains(u"AxesSubplot"_s)
        || address.match(value).hasMatch();
}

// The inverse of rawLanguage. The comparison is exact, so "Python" with a capital gives no
// language, and the callers then insert nothing.
std::optional<ComputeLanguage> languageFromRaw(const QString& raw)
{
    if (raw == u"python")
        return ComputeLanguage::python;
    if (raw == u"r")
        return ComputeLanguage::r;
    if (raw == u"latex")
        return ComputeLanguage::latex;
    return std::nullopt;
}

// These strings are stored in the chip's attributes and in menu entries and are read back by
// languageFromRaw, so a new language has to be added to both functions with the same spelling.
QString rawLanguage(ComputeLanguage language)
{
    switch (language) {
    case ComputeLanguage::python:
        return u"python"_s;
    case ComputeLanguage::r:
        return u"r"_s;
    case ComputeLanguage::latex:
        return u"latex"_s;
    }
    // Reached only by a value outside the enumerators handled above; the function still has to
    // return a string.
    return u"python"_s;
}

// Carries what an element menu item points at.
struct ReferencePick {
    // Empty when the element had no id as the menu was built. Number and kind then serve to find
    // it again.
    std::optional<QString> elementID;
    int number = 0;
    ReferenceKind kind = ReferenceKind::figure;
};

} // namespace

} // namespace lumivarka

// Lets QVariant::fromValue store the pick in a menu action. The macro has to stand at global
// scope, after the type is complete and before the first use, which is why the namespace is closed
// and opened again around it.
Q_DECLARE_METATYPE(lumivarka::ReferencePick)

namespace lumivarka {

// The editor becomes the QObject parent and is asked for its coordinator at once, so it must not
// be null. A null desktop is replaced by the system one; passing another lets the caller decide
// how Zotero is started.
MentionElements::MentionElements(MarkdownTextView* editor, QUrl zoteroBase, std::unique_ptr<ZoteroDesktop> desktop)
    : QObject(editor)
    , m_editor(editor)
    , m_coordinator(editor->coordinator())
    , m_zotero(ZoteroClient(m_network, std::move(zoteroBase)), this)
    , m_desktop(desktop != nullptr ? std::move(desktop) : std::make_unique<SystemZoteroDesktop>())
    , m_session(this)
{
    connect(&m_session, &MentionSearchSession::picked, this, &MentionElements::insertMentionPick);
    connect(&m_session, &MentionSearchSession::dismissed, this, &MentionElements::endSearch);
    connect(&m_session, &MentionSearchSession::addReferenceRequested, this, [this] {
        // The search ends before the drawer opens, so the panel does not stay over it. The signal
        // below is sent whether or not a drawer provider is there.
        m_session.cancel();
        if (LibraryDrawerProvider* drawer
            = m_coordinator != nullptr ? m_coordinator->provider<LibraryDrawerProvider>() : nullptr)
            drawer->openBibliographyLibrary(BibliographyLibraryFocus::newEntry());
        Q_EMIT bibliographyLibraryRequested();
    });
    // Zotero's news can come after the search has ended. Without the check, a late answer would
    // run a refresh for a closed panel.
    connect(&m_zotero, &ZoteroMentionSource::updated, this, [this] {
        if (m_session.isOpen())
            refreshMentionPanel();
    });
    m_chipSelection = std::make_unique<ChipSelection>(textView());
    // The block elements own the selection ring, which hides the selection
    // fill; a selection of chips only asks the same ring, so that the two never
    // save and restore the text view's palette over each other.
    if (auto* elements = editor->findChild<EmbeddedElements*>(QString(), Qt::FindDirectChildrenOnly)) {
        connect(m_chipSelection.get(), &ChipSelection::chipsOnlyChanged, elements,
            &EmbeddedElements::setChipsOnlySelection);
    }
    // Both signals lead to the same check. It does nothing once the session is closed, so a move
    // that sends both does no harm.
    if (PaperColumnTextView* text = textView()) {
        connect(text, &QTextEdit::cursorPositionChanged, this, &MentionElements::closeMentionIfCaretLeft);
        connect(text, &QTextEdit::selectionChanged, this, &MentionElements::closeMentionIfCaretLeft);
        // The panel lives in the viewport: it follows the "@" as the text scrolls.
        connect(text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (m_session.isOpen())
                m_session.position(anchorRectFor(m_session.anchorLocation));
        });
    }
    // One object takes on three provider roles. Without a controller there is no registry to add
    // them to, and the registrations keep their default state.
    if (m_coordinator != nullptr && m_coordinator->controller() != nullptr) {
        EditorProviderRegistry& registry = m_coordinator->controller()->providers();
        m_searchRegistration = registry.add<MentionSearchProvider>(*this);
        m_insertionRegistration = registry.add<InlineInsertionProvider>(*this);
        m_pickerRegistration = registry.add<PickerProvider>(*this);
    }
}

MentionElements::~MentionElements()
{
    // The destructor's body runs before the members are destroyed, so the session closes while the
    // Zotero source and the stored positions still exist.
    m_session.close();
}

PaperColumnTextView* MentionElements::textView() const
{
    // Asked for anew on each call and not cached, so callers have to handle null each time.
    return m_coordinator != nullptr ? m_coordinator->textView() : nullptr;
}

// ---- the search -------------------------------------------------------------

QRect MentionElements::anchorRectFor(int location) const
{
    // Measures the character at the location by the caret rectangles before and after it. With
    // left edges at 40 and 52 on the same line the result is 12 wide. Whatever cannot be measured
    // gives a one-pixel rectangle at the origin, so the caller gets a valid rectangle in each
    // case.
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return QRect(0, 0, 1, 1);
    QTextCursor cursor(text->document());
    const int length = textLength(*text->document());
    // A location equal to the length is refused too: no character stands there, and location + 1
    // would lie outside the document.
    if (location < 0 || location >= length)
        return QRect(0, 0, 1, 1);
    cursor.setPosition(location);
    const QRect start = text->cursorRect(cursor);
    cursor.setPosition(location + 1);
    const QRect end = text->cursorRect(cursor);
    // Different tops mean that the next caret position is already on another line, so the two left
    // edges cannot be subtracted. The zero width then leads to the fallback.
    const int width = end.top() == start.top() ? end.left() - start.left() : 0;
    if (width <= 0 || start.height() <= 0)
        return QRect(0, 0, 1, 1);
    return QRect(start.left(), start.top(), width, start.height());
}

// To be called after the "@" has entered the text, with the caret right behind it. With the caret
// at 5, the character at 4 must be "@", and 4 becomes the anchor.
void MentionElements::beginMentionSearch()
{
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return;
    const int caret = text->selection().location;
    const QTextDocument& document = *text->document();
    // The first test also keeps caret - 1 from becoming negative at the start of the document.
    if (caret < 1 || caret > textLength(document) || characterAt(document, caret - 1) != u'@')
        return;
    m_mentionLocation = caret - 1;
    // False means that an "@" stands at the stored location and is to be replaced; true means a
    // bare insertion point.
    m_mentionInsertsAtCaret = false;
    // Elements and values are collected once per search. Dropping the old collection makes this
    // search see what the document holds now.
    m_mentionCandidates.reset();
    // The session has to be open before the panel is refreshed, because the query is read relative
    // to the session's anchor. The query is empty at first, as the caret stands directly behind
    // the "@".
    m_session.open(text, caret - 1, caret, anchorRectFor(caret - 1));
    m_zotero.refreshAvailability();
    refreshMentionPanel();
}

void MentionElements::refreshMentionSearch()
{
    if (m_session.isOpen())
        refreshMentionPanel();
}

// Must be called before the text changes. It marks the coming caret move as the result of typing,
// so closeMentionIfCaretLeft does not end the search in the middle of the edit.
void MentionElements::mentionSearchChangeComing(const std::optional<QString>& replacement)
{
    if (!m_session.isOpen())
        return;
    // With nothing on offer, a space shows that the "@" was ordinary text. While there are
    // candidates, a space stays part of the query, so names of several words can be searched.
    if (replacement.has_value() && *replacement == u" " && m_session.panelModel().allCandidates().isEmpty()) {
        m_session.cancel();
        return;
    }
    m_session.editInFlight = true;
}

// Reads the query from the document and not from a separate buffer, so deletions and corrections
// are included. For "see @ab" the anchor is 4 and the caret 7; the range starts at 5, is 2 long
// and gives "ab". No value means that the search has lost its place, which differs from an empty
// query right after the "@".
std::optional<QString> MentionElements::currentMentionQuery() const
{
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return std::nullopt;
    const TextRange selection = text->selection();
    const QTextDocument& document = *text->document();
    const int anchor = m_session.anchorLocation;
    const int caret = selection.location;
    // Covers a selection, a deleted "@" and a caret moved to or before the anchor. The bounds test
    // comes before the character is read.
    if (selection.length != 0 || anchor >= textLength(document) || characterAt(document, anchor) != u'@'
        || caret <= anchor)
        return std::nullopt;
    const QString query = textIn(document, {anchor + 1, caret - anchor - 1});
    // A query stays within one paragraph and does not reach across an embedded object; either one
    // between the "@" and the caret ends the search.
    if (query.contains(u'\n') || query.contains(QChar::ObjectReplacementCharacter)
        || query.contains(QChar::ParagraphSeparator))
        return std::nullopt;
    return query;
}

// The one place that fills the panel. It runs at the start, after edits and when Zotero reports
// news, so it works everything out from the current text and takes nothing over from the previous
// run except the cached candidates.
void MentionElements::refreshMentionPanel()
{
    const std::optional<QString> query = currentMentionQuery();
    if (!query.has_value()) {
        m_session.cancel();
        return;
    }
    if (m_coordinator == nullptr)
        return;
    MentionMaterial material;
    // Comes from the cache after the first run of a search, while references and supplements below
    // are read again each time.
    std::tie(material.elements, material.values) = mentionElementAndValueCandidates();
    material.references = m_coordinator->core().references;
    material.supplements = mentionSupplementCandidates();

    // The search gets the query as typed. A later answer comes through the updated signal, which
    // runs this method again.
    m_zotero.search(*query);
    // Strips spaces and tabs at both ends, so " ab " becomes "ab". A query of blanks alone ends
    // with start equal to end and gives an empty string.
    const QString trimmed = [&] {
        qsizetype start = 0;
        qsizetype end = query->size();
        while (start < end && ((*query)[start] == u' ' || (*query)[start] == u'\t'))
            ++start;
        while (end > start && ((*query)[end - 1] == u' ' || (*query)[end - 1] == u'\t'))
            --end;
        return query->mid(start, end - start);
    }();
    // The latest answer can belong to an earlier query. Comparing the two keeps results for "ab"
    // from showing under "abc" while the new answer is awaited.
    if (m_zotero.latest().has_value() && m_zotero.latest()->query == trimmed) {
        QList<ZoteroItem> items;
        for (const ZoteroLibraryItem& item : m_zotero.latest()->items)
            items.append(item.item);
        material.zoteroItems = ReferenceSource::itemsNotInLibrary(items, material.references, referenceSources());
    }
    // The hint waits for two characters: "a" does not bring it up, "ab" does. A bare "@" is thus
    // not met with advice about settings.
    if (m_zotero.availability() == ZoteroAvailability::disabled && trimmed.size() >= 2)
        material.zoteroHint = zoteroDisabledHint;

    m_session.panelModel().update(buildMentionSections(*query, material));
    PaperColumnTextView* text = textView();
    // The caret position and the flag go together. From here on, a caret found anywhere else was
    // moved by something other than an announced edit, and closeMentionIfCaretLeft ends the
    // search.
    m_session.expectedCaret = text != nullptr ? text->selection().location : 0;
    m_session.editInFlight = false;
}

// Ends the search when the writer clicks or moves away. If the caret is expected at 7 and is found
// at 6, the search closes even though 6 may still lie within the query.
void MentionElements::closeMentionIfCaretLeft()
{
    if (!m_session.isOpen() || m_session.editInFlight)
        return;
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return;
    const TextRange selection = text->selection();
    if (selection.length != 0 || selection.location != m_session.expectedCaret)
        m_session.cancel();
}

// Answers the session's dismissed signal. Dropping the candidates matters because the document can
// change before the next search; cancelling Zotero ends interest in an answer nobody will see.
void MentionElements::endSearch()
{
    m_mentionLocation.reset();
    m_mentionCandidates.reset();
    m_zotero.cancel();
}

// Merges the editor's sources with those adopted here. The adopted ones fill gaps until the
// editor's inputs contain them.
QMap<QString, ReferenceSource> MentionElements::referenceSources() const
{
    QMap<QString, ReferenceSource> sources
        = m_editor != nullptr ? m_editor->inputs().referenceSources : QMap<QString, ReferenceSource>();
    for (auto it = m_adoptedSources.begin(); it != m_adoptedSources.end(); ++it) {
        // A key known to the editor keeps the editor's source; an adopted entry never replaces it.
        if (!sources.contains(it.key()))
            sources.insert(it.key(), it.value());
    }
    return sources;
}

// ---- the material -----------------------------------------------------------

QList<ReferenceableElement> MentionElements::referenceableElements() const
{
    // Lists the numbered figures, tables and equations in document order. The document is walked
    // on each call, so the positions hold only until the next edit.
    QList<ReferenceableElement> elements;
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return elements;
    const QTextDocument& document = *text->document();
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (registry == nullptr)
        return elements;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Embedded objects are stored in the text as the object replacement character, so
            // fragments without one can be passed over before any lookup.
            if (!fragment.isValid() || !fragment.text().contains(QChar::ObjectReplacementCharacter))
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const auto attachment = registry->attachment(format);
            if (attachment == nullptr)
                continue;
            // The document position of the object itself. A fragment that begins at 120 with the
            // object at index 0 gives 120, and the range covers that one character.
            const int position = fragment.position() + int(fragment.text().indexOf(QChar::ObjectReplacementCharacter));
            const std::optional<QString> attributeID = stringAttribute(format, TextAttribute::paperElementID);
            ReferenceableElement element;
            element.range = {position, 1};
            element.attachment = attachment;
            // The number attribute decides the kind, and the attachment's type has to agree with
            // it. An object with none of the three numbers, such as a chip or an unnumbered block,
            // is not listed.
            if (const auto number = intAttribute(format, TextAttribute::paperFigureNumber)) {
                auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment);
                if (figure == nullptr)
                    continue;
                element.kind = ReferenceKind::figure;
                element.number = int(*number);
                element.caption = figure->figureAlt;
                // For figures the id in the text's attributes comes first and the attachment's is
                // the substitute. Tables and equations below use the opposite order.
                element.id = attributeID.has_value() ? attributeID : figure->elementID;
            } else if (const auto tableNumber = intAttribute(format, TextAttribute::paperTableNumber)) {
                auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment);
                if (table == nullptr)
                    continue;
                element.kind = ReferenceKind::table;
                element.number = int(*tableNumber);
                element.caption = table->caption;
                element.id = table->elementID.has_value() ? table->elementID : attributeID;
            } else if (const auto equationNumber = intAttribute(format, TextAttribute::paperEquationNumber)) {
                auto equation = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
                if (equation == nullptr)
                    continue;
                element.kind = ReferenceKind::equation;
                element.number = int(*equationNumber);
                // An equation has no caption, so its source text takes that place in the panel and
                // the menu.
                element.caption = equation->source;
                element.id = equation->elementID.has_value() ? equation->elementID : attributeID;
            } else {
                continue;
            }
            elements.append(element);
        }
    }
    return elements;
}

QSet<QString> MentionElements::usedElementIDs() const
{
    // Gathers the ids that a new one must not repeat. Unlike referenceableElements it does not ask
    // for a number, so ids of unnumbered blocks count too.
    QSet<QString> used;
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return used;
    const QTextDocument& document = *text->document();
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // An id can stand in the text's attributes, in the attachment or in both, so both are
            // read. The set absorbs duplicates, and a document without a registry still yields the
            // ids from the attributes.
            if (const auto id = stringAttribute(format, TextAttribute::paperElementID))
                used.insert(*id);
            if (registry == nullptr)
                continue;
            const auto attachment = registry->attachment(format);
            if (auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment); table && table->elementID)
                used.insert(*table->elementID);
            if (auto code = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment); code && code->elementID)
                used.insert(*code->elementID);
        }
    }
    return used;
}

std::pair<QList<MentionElementCandidate>, QList<MentionValueCandidate>>
MentionElements::mentionElementAndValueCandidates()
{
    // Refreshes follow each other at typing speed, so the document is walked once per search. The
    // cache is dropped when a search begins and when it ends.
    if (m_mentionCandidates.has_value())
        return *m_mentionCandidates;
    QList<MentionElementCandidate> elements;
    // The coordinator is used without a check here, so the caller has to test it first, as
    // refreshMentionPanel does.
    const DocumentLabels& labels = m_coordinator->core().theme.labels;
    for (const ReferenceableElement& element : referenceableElements()) {
        elements.append(MentionElementCandidate{.kind = element.kind,
            .number = element.number,
            .label = kindName(labels, element.kind) + u' ' + QString::number(element.number),
            .caption = element.caption,
            .id = element.id});
    }
    m_mentionCandidates = std::make_pair(elements, liveValueCandidates());
    return *m_mentionCandidates;
}

QList<MentionSupplementCandidate> MentionElements::mentionSupplementCandidates() const
{
    QList<MentionSupplementCandidate> candidates;
    if (m_coordinator == nullptr)
        return candidates;
    const MarkdownTextCore& core = m_coordinator->core();
    const DocumentLabels& labels = core.theme.labels;
    // A supplement's number is its place in the list, counted from 1. It serves the label in the
    // panel or menu; on insertion the number is worked out again from the id.
    int number = 0;
    for (const Supplement& supplement : core.supplements) {
        ++number;
        candidates.append(MentionSupplementCandidate{.label = labels.supplementLabel(number, u" "),
            .title = supplement.title,
            .referenceID = supplement.anchor(),
            .number = number});
    }
    return candidates;
}

QList<MentionValueCandidate> MentionElements::liveValueCandidates() const
{
    QList<MentionValueCandidate> candidates;
    if (m_coordinator == nullptr)
        return candidates;
    const ComputeCache& cache = m_coordinator->core().computeCache;
    for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r, ComputeLanguage::latex}) {
        // Starts afresh for each language: a variable "n" in both Python and R is offered twice,
        // while a name repeated within one language is offered once.
        QStringList seen;
        for (const QString& name : m_coordinator->compute().variableNames(language)) {
            if (seen.contains(name))
                continue;
            seen.append(name);
            const std::optional<QString> value = cache.cachedValue(language, name);
            // Values that print as objects are dropped. A variable without a cached value stays in
            // the list, since it can be referred to before it has been run.
            if (value.has_value() && !value->isEmpty() && looksLikeObject(*value))
                continue;
            candidates.append(
                MentionValueCandidate{.name = name, .languageRaw = rawLanguage(language), .value = value});
        }
    }
    return candidates;
}

// ---- insertion --------------------------------------------------------------

StyledText MentionElements::leadingSpaceIfNeeded(int location, std::optional<int> headingLevel) const
{
    PaperColumnTextView* text = textView();
    // Nothing stands before location 0, so a chip at the start of the document gets no space.
    if (location <= 0 || text == nullptr || m_coordinator == nullptr)
        return StyledText();
    const QTextDocument& document = *text->document();
    if (location > textLength(document))
        return StyledText();
    // Looks at the character before the insertion point. In "see@" that is "e" and a space is
    // added; in "(@" it is the bracket and none is needed. During a search the location is that of
    // the "@", so the "@" itself is not looked at.
    if (noSpaceBefore().contains(characterAt(document, location - 1)))
        return StyledText();
    // The space takes plain text attributes at the given heading level, so it reads as ordinary
    // text and carries none of the chip's.
    const AttributeSet plain = plainTextAttributes(m_coordinator->core().theme, headingLevel);
    return StyledText(u" "_s, plain.character, plain.paragraph);
}

StyledText MentionElements::makeValuePill(
    const QString& expression, ComputeLanguage language, std::optional<int> headingLevel) const
{
    const MarkdownTextCore& core = m_coordinator->core();
    // A missing and an empty cached value are treated alike: the pill shows the expression in a
    // neutral tone. With a value it shows the formatted value in the accent tone.
    const QString raw = core.computeCache.cachedValue(language, expression).value_or(QString());
    const QString label = raw.isEmpty() ? expression : formatValuePill(ValueDisplay(), raw, {});
    const ChipStyle style = chipStyle(core.theme, headingLevel);
    auto chip = makeInlineChip(
        label, style.valueFont, raw.isEmpty() ? InlineChipTone::neutral : InlineChipTone::accent, style.baseFont);
    QTextCharFormat format = style.baseFormat;
    // The label is only what is shown. Expression and language are kept as attributes, which
    // identify the value independently of the text on the pill.
    setAttribute(format, TextAttribute::paperValueExpression, expression);
    setAttribute(format, TextAttribute::paperValueLanguage, rawLanguage(language));
    if (const std::optional<QString> serialized = ValueDisplay().serialized())
        setAttribute(format, TextAttribute::paperValueFormat, *serialized);
    return StyledText::attachmentCharacter(std::move(chip), format, style.paragraph);
}

bool MentionElements::replaceWithChip(int location, int length, const StyledText& content, const ElementChip* naming)
{
    // Replaces the range with the chip and puts the caret behind it. The naming argument is given
    // for cross-references to elements and matters only if the element still lacks an id.
    PaperColumnTextView* text = textView();
    if (text == nullptr || m_coordinator == nullptr)
        return false;
    bool inserted = false;
    if (naming != nullptr && naming->unnamed.has_value()) {
        // The id and the chip asking for it are one step, over the text from
        // the one to the other: undone, the element loses the id again.
        const int element = naming->unnamed->range.location;
        TextUndoRecorder& recorder = text->undoRecorder();
        // The recorded range has to cover both changes. For a chip over 100 to 103 and an element
        // at 40 it is 40 to 103; for an element at 200 it is 100 to 201. The + 1 takes in the
        // element's own character.
        recorder.beginEdit(std::min(location, element), std::max(location + length, element + 1));
        // The id is given first because the element's position was measured before any change. If
        // the chip went in first, an element further down could have moved.
        giveElementID(*m_coordinator, element, naming->unnamed->attachment, naming->id);
        inserted = m_coordinator->replaceProgrammatically(location, length, content);
        recorder.endEdit();
    } else {
        inserted = m_coordinator->replaceProgrammatically(location, length, content);
    }
    // A refused change leaves the caret and the typing where the writer had
    // them: nothing was inserted to stand behind.
    if (!inserted)
        return false;
    text->setTypingAttributes(m_coordinator->inputs().bodyTextAttributes());
    // A space and a chip are two characters, so an insertion at 10 leaves the caret at 12.
    text->setSelection({location + int(content.length()), 0});
    // Moving the caret can make the text view take up the format of the character before it, here
    // the chip. Setting the attributes again after the move keeps the next typed text in the body
    // style.
    text->setTypingAttributes(m_coordinator->inputs().bodyTextAttributes());
    m_coordinator->scheduleMarkdownSync(false);
    return true;
}

std::optional<ReferenceableElement> MentionElements::findElement(
    std::optional<QString> id, ReferenceKind kind, int number) const
{
    // An element with an id is found by the id alone, so a pick survives renumbering. Without an
    // id, only elements that also have none are compared by kind and number; one that was given an
    // id in the meantime no longer matches.
    for (const ReferenceableElement& element : referenceableElements()) {
        if (id.has_value() ? element.id == id
                           : (!element.id.has_value() && element.kind == kind && element.number == number))
            return element;
    }
    return std::nullopt;
}

std::optional<MentionElements::ElementChip> MentionElements::elementChip(
    std::optional<QString> id, ReferenceKind kind, int number, std::optional<int> headingLevel) const
{
    // The element is looked up again at the moment of the pick, because it may have been moved,
    // renumbered or deleted since the list was made. No value means that it is gone.
    const std::optional<ReferenceableElement> element = findElement(id, kind, number);
    if (!element.has_value())
        return std::nullopt;
    ElementChip made;
    if (element->id.has_value()) {
        made.id = *element->id;
    } else {
        // The new id is only chosen here and not yet written to the element. The unnamed field
        // hands the element on to replaceWithChip, which writes the id together with the chip, so
        // a chip that is built but not used changes nothing.
        made.id = newElementID(element->kind, usedElementIDs());
        made.unnamed = element;
    }
    // Uses the number the element has now, not the one the caller passed in.
    made.chip = makeCrossReferenceChip(made.id, element->number, m_coordinator->core().theme, headingLevel);
    return made;
}

void MentionElements::insertMentionPick(const MentionCandidate& candidate)
{
    PaperColumnTextView* text = textView();
    if (text == nullptr || m_coordinator == nullptr) {
        m_mentionLocation.reset();
        return;
    }
    const QTextDocument& document = *text->document();
    // The anchor comes from the session and the caret from the text, and the two are checked
    // against the document before anything is replaced. Here the caret has to lie behind the
    // anchor.
    const int anchor = m_session.anchorLocation;
    const int caret = text->selection().location;
    const int length = textLength(document);
    if (!(anchor < length && anchor < caret && caret <= length && characterAt(document, anchor) == u'@')) {
        m_mentionLocation.reset();
        return;
    }
    // Taken at the "@", so a chip in a heading gets the heading's style.
    const std::optional<int> level = headingLevel(document, anchor);
    MarkdownTextCore& core = m_coordinator->core();
    StyledText content;
    std::optional<ReferenceSource::Adoption> adoption;
    std::optional<ElementChip> element;

    switch (candidate.kind) {
    case MentionKind::citation: {
        if (!candidate.citationKey.has_value())
            return;
        content.append(leadingSpaceIfNeeded(anchor, level));
        content.append(makeCitationChip(*candidate.citationKey, core.references,
            core.citationSuffixes.value(*candidate.citationKey), core.theme, level));
        break;
    }
    case MentionKind::zotero: {
        if (!candidate.zoteroItem.has_value())
            return;
        // Worked out now, applied only once the chip is in the text: a pick
        // that inserts nothing must not grow the bibliography.
        adoption = ReferenceSource::adopt(*candidate.zoteroItem, core.references, referenceSources());
        content.append(leadingSpaceIfNeeded(anchor, level));
        content.append(makeCitationChip(
            adoption->key, adoption->references, core.citationSuffixes.value(adoption->key), core.theme, level));
        break;
    }
    case MentionKind::zoteroHint: {
        // This pick inserts nothing. It ends the search and tries to start Zotero; the "@" and the
        // query stay in the text. A failed start is logged and does not interrupt the writer.
        m_session.cancel();
        if (const std::optional<QString> entry = m_desktop->applicationEntry()) {
            if (auto launched = m_desktop->launch(*entry); !launched)
                qCWarning(lcMentions) << "Zotero did not start:" << launched.error();
        }
        return;
    }
    case MentionKind::supplement: {
        if (!candidate.elementID.has_value())
            return;
        content.append(leadingSpaceIfNeeded(anchor, level));
        // Found again from the id, because the order of supplements can have changed. If the id is
        // no longer in the list, the chip is made without a number.
        const std::optional<int> number = ordinal(core.supplements, *candidate.elementID);
        content.append(makeCrossReferenceChip(*candidate.elementID,
            number.has_value() ? std::optional<qint64>(*number) : std::nullopt, core.theme, level));
        break;
    }
    case MentionKind::value: {
        const std::optional<ComputeLanguage> language = languageFromRaw(candidate.valueLanguageRaw.value_or(QString()));
        if (!candidate.valueExpression.has_value() || !language.has_value())
            return;
        // A value pill gets no leading space, unlike the other chips. In "n=@x" the pill therefore
        // stands directly behind the "=".
        content = makeValuePill(*candidate.valueExpression, *language, level);
        break;
    }
    case MentionKind::figure:
    case MentionKind::table:
    case MentionKind::equation: {
        if (!candidate.elementKind.has_value() || !candidate.elementNumber.has_value())
            return;
        // The space and the element are worked out before the text changes, as both depend on
        // positions in the present document.
        const StyledText space = leadingSpaceIfNeeded(anchor, level);
        element = elementChip(candidate.elementID, *candidate.elementKind, *candidate.elementNumber, level);
        if (!element.has_value()) {
            m_mentionLocation.reset();
            return;
        }
        content.append(space);
        content.append(element->chip);
        break;
    }
    }

    // Takes out the "@" and the whole query. With the anchor at 4 and the caret at 7, the three
    // characters "@ab" give way to the chip.
    const bool inserted = replaceWithChip(anchor, caret - anchor, content, element ? &*element : nullptr);
    m_mentionLocation.reset();
    if (inserted && adoption.has_value()) {
        // Remembered here so that the next call of referenceSources knows the adopted item even if
        // the editor's inputs do not contain it yet.
        m_adoptedSources = adoption->sources;
        m_coordinator->inputs().applyReferences(adoption->references);
        if (ReferenceAdoption* paper = m_coordinator->provider<ReferenceAdoption>())
            paper->adoptReferences(adoption->references, adoption->sources);
    }
}

// ---- inline insertions ------------------------------------------------------

void MentionElements::insertCitation(const QString& key)
{
    PaperColumnTextView* text = textView();
    if (text == nullptr || m_coordinator == nullptr)
        return;
    // Inserts at the caret, or in place of the selection if there is one; no "@" is involved and
    // the stored mention location is not touched.
    const TextRange selection = text->selection();
    const QTextDocument& document = *text->document();
    const std::optional<int> level = headingLevel(document, selection.location);
    const MarkdownTextCore& core = m_coordinator->core();
    StyledText content = leadingSpaceIfNeeded(selection.location, level);
    content.append(makeCitationChip(key, core.references, core.citationSuffixes.value(key), core.theme, level));
    // A refused change returns before the caret and the typing attributes are altered.
    if (!m_coordinator->replaceProgrammatically(selection.location, selection.length, content))
        return;
    text->setSelection({selection.location + int(content.length()), 0});
    // Without this, text typed next could continue in the chip's own format.
    text->setTypingAttributes(plainTextAttributes(core.theme, level));
    m_coordinator->scheduleMarkdownSync(false);
}

void MentionElements::insertValueReference(const QString& expression, ComputeLanguage language)
{
    PaperColumnTextView* text = textView();
    if (text == nullptr || m_coordinator == nullptr)
        return;
    // Replaces the selection as insertCitation does, but adds no leading space.
    const TextRange selection = text->selection();
    const std::optional<int> level = headingLevel(*text->document(), selection.location);
    const MarkdownTextCore& core = m_coordinator->core();
    // A new pill shows the expression until a run gives it its value.
    const ChipStyle style = chipStyle(core.theme, level);
    auto chip = makeInlineChip(expression, style.valueFont, InlineChipTone::neutral, style.baseFont);
    QTextCharFormat format = style.baseFormat;
    setAttribute(format, TextAttribute::paperValueExpression, expression);
    setAttribute(format, TextAttribute::paperValueLanguage, rawLanguage(language));
    const StyledText content = StyledText::attachmentCharacter(std::move(chip), format, style.paragraph);
    if (!m_coordinator->replaceProgrammatically(selection.location, selection.length, content))
        return;
    text->setSelection({selection.location + int(content.length()), 0});
    text->setTypingAttributes(plainTextAttributes(core.theme, level));
    m_coordinator->scheduleMarkdownSync(false);
}

// ---- pickers ----------------------------------------------------------------

void MentionElements::presentImagePicker()
{
    PaperColumnTextView* text = textView();
    if (text == nullptr || m_coordinator == nullptr)
        return;
    // The file dialog takes the focus, so the selection is noted before it opens and put back
    // afterwards; the image then goes where the writer was.
    const TextRange selection = text->selection();
    const std::optional<QString> chosen = chooseFigureImageFile(text->window(), u"Insert"_s);
    if (!chosen.has_value())
        return;
    const QString& path = *chosen;
    if (text == nullptr)
        return;
    text->setFocus();
    text->setSelection(selection);
    const QFileInfo info(path);
    QFile file(path);
    // The size is looked at before the file is opened, so an oversized file is refused without
    // being read.
    if ((info.exists() && info.size() > imagePickerSizeLimit) || !file.open(QIODevice::ReadOnly)) {
        QApplication::beep();
        return;
    }
    // Asks for one byte more than allowed. If the file is larger than its reported size, the extra
    // byte shows it, and no more than limit + 1 bytes are held in memory.
    const QByteArray bytes = file.read(imagePickerSizeLimit + 1);
    if (bytes.size() > imagePickerSizeLimit) {
        QApplication::beep();
        return;
    }
    // "photo.JPG" gives "jpg". A name without a suffix is passed on as "png".
    const QString suffix = info.suffix().toLower();
    m_coordinator->insertImageData(bytes, suffix.isEmpty() ? u"png"_s : suffix, QString());
}

namespace {

// The detail is cut so that it fits a menu: 64 characters stay whole, 65 become the first 63 and
// an ellipsis, which is 64 again. A blank detail leaves the title alone, without the gap.
QString menuItemTitle(const QString& title, const QString& detail)
{
    QString shown = detail.trimmed();
    if (shown.size() > 64)
        shown = shown.left(63) + u'\u2026';
    return shown.isEmpty() ? title : title + u"   "_s + shown;
}

} // namespace

void MentionElements::presentMentionMenu(const QString& emptyText, bool (MentionElements::*builder)(QMenu&))
{
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return;
    // The insertion point is fixed when the menu opens. The triggered actions read this position
    // later and not the caret.
    m_mentionLocation = text->selection().location;
    m_mentionInsertsAtCaret = true;
    // At most one picker menu is kept; one from an earlier call goes before the new one is made.
    delete m_menu;
    auto* menu = new QMenu(text);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // The builder tells whether it added an entry. If not, the menu still opens with a disabled
    // line that explains why it is empty.
    if (!(this->*builder)(*menu)) {
        QAction* empty = menu->addAction(emptyText);
        empty->setEnabled(false);
    }
    new TypingPassesThrough(*menu, *text);
    // popup returns without waiting for a choice. The insertion therefore happens later, in the
    // action's triggered handler, which has to check the document again.
    menu->popup(menuPlace(menu->sizeHint()));
    // The first choice is taken by a single Return.
    for (QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            break;
        }
    }
}

QPoint MentionElements::menuPlace(QSize size) const
{
    PaperColumnTextView* text = textView();
    if (text == nullptr)
        return {};
    return caretPopupPlace(*text, size);
}

void MentionElements::presentValueReferencePicker()
{
    presentMentionMenu(noValuesMessage, &MentionElements::buildValueMenu);
}

void MentionElements::presentCrossReferencePicker()
{
    presentMentionMenu(nothingToReferenceMessage, &MentionElements::buildReferenceMenu);
}

bool MentionElements::buildValueMenu(QMenu& menu)
{
    bool added = false;
    for (const MentionValueCandidate& value : liveValueCandidates()) {
        const QString detail = value.value.has_value() ? u"= "_s + *value.value : u"\u2014"_s;
        QAction* action = menu.addAction(menuItemTitle(value.name, detail));
        // Language and name are joined by a line break, as in "python" and "n", and split again
        // when the entry is chosen. Exactly two parts are required, so a name that itself held a
        // line break would insert nothing.
        const QString represented = value.languageRaw + u'\n' + value.name;
        action->setData(represented);
        connect(action, &QAction::triggered, this, [this, represented] {
            const QStringList parts = represented.split(u'\n');
            if (parts.size() != 2 || m_coordinator == nullptr)
                return;
            const std::optional<ComputeLanguage> language = languageFromRaw(parts[0]);
            PaperColumnTextView* text = textView();
            // The text can have become shorter while the menu was open. A location equal to the
            // length is still valid: it is the end of the document.
            if (!language.has_value() || !m_mentionLocation.has_value() || text == nullptr
                || *m_mentionLocation > textLength(*text->document()))
                return;
            const std::optional<int> level = headingLevel(*text->document(), *m_mentionLocation);
            insertPickedChip(makeValuePill(parts[1], *language, level));
        });
        added = true;
    }
    return added;
}

bool MentionElements::buildReferenceMenu(QMenu& menu)
{
    bool added = false;
    const DocumentLabels& labels = m_coordinator->core().theme.labels;
    for (const ReferenceableElement& element : referenceableElements()) {
        QAction* action = menu.addAction(
            menuItemTitle(kindName(labels, element.kind) + u' ' + QString::number(element.number), element.caption));
        // The action keeps id, number and kind by value, and no position or attachment. The
        // element is then found afresh when the entry is chosen.
        const ReferencePick pick{element.id, element.number, element.kind};
        action->setData(QVariant::fromValue(pick));
        connect(action, &QAction::triggered, this, [this, pick] {
            PaperColumnTextView* text = textView();
            if (!m_mentionLocation.has_value() || text == nullptr || *m_mentionLocation > textLength(*text->document()))
                return;
            const std::optional<int> level = headingLevel(*text->document(), *m_mentionLocation);
            const StyledText space = leadingSpaceIfNeeded(*m_mentionLocation, level);
            const std::optional<ElementChip> chip = elementChip(pick.elementID, pick.kind, pick.number, level);
            // The element has left the document since the menu opened, so the stored location is
            // forgotten and the text stays as it was.
            if (!chip.has_value()) {
                resetMenuPick();
                return;
            }
            StyledText content = space;
            content.append(chip->chip);
            // The chip is passed along with the content so that a newly chosen id reaches the
            // element in the same undo step.
            insertPickedChip(content, &*chip);
        });
        added = true;
    }
    const QList<MentionSupplementCandidate> supplements = mentionSupplementCandidates();
    // The line is drawn only between two groups, so a menu with supplements alone does not begin
    // with a separator.
    if (added && !supplements.isEmpty())
        menu.addSeparator();
    for (const MentionSupplementCandidate& supplement : supplements) {
        QAction* action = menu.addAction(menuItemTitle(supplement.label, supplement.title));
        const QString id = supplement.referenceID;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] {
            PaperColumnTextView* text = textView();
            if (!m_mentionLocation.has_value() || text == nullptr || m_coordinator == nullptr
                || *m_mentionLocation > textLength(*text->document()))
                return;
            const MarkdownTextCore& core = m_coordinator->core();
            const std::optional<int> level = headingLevel(*text->document(), *m_mentionLocation);
            // An id that no longer belongs to a supplement gives no number, and the chip is made
            // without one.
            const std::optional<int> number = ordinal(core.supplements, id);
            StyledText content = leadingSpaceIfNeeded(*m_mentionLocation, level);
            content.append(makeCrossReferenceChip(
                id, number.has_value() ? std::optional<qint64>(*number) : std::nullopt, core.theme, level));
            insertPickedChip(content);
        });
        added = true;
    }
    return added;
}

// The common end of the menu actions. Each way out clears the stored location, so one menu gives
// at most one insertion.
void MentionElements::insertPickedChip(const StyledText& content, const ElementChip* naming)
{
    PaperColumnTextView* text = textView();
    if (!m_mentionLocation.has_value() || text == nullptr) {
        resetMenuPick();
        return;
    }
    const int location = *m_mentionLocation;
    const QTextDocument& document = *text->document();
    int length = 0;
    if (m_mentionInsertsAtCaret) {
        // At a caret nothing is replaced, so the end of the document is a valid place. In the
        // other case a character must exist at the location and be the "@", which is why that test
        // uses >= and the length becomes 1.
        if (location > textLength(document)) {
            resetMenuPick();
            return;
        }
    } else {
        if (location >= textLength(document) || characterAt(document, location) != u'@') {
            resetMenuPick();
            return;
        }
        length = 1;
    }
    // The result is not needed: inserted or refused, the pick is over and the state is cleared.
    replaceWithChip(location, length, content, naming);
    resetMenuPick();
}

// Returns both fields to the state without a pending pick. The flag has meaning only together with
// a stored location, so the two are reset as a pair.
void MentionElements::resetMenuPick()
{
    m_mentionLocation.reset();
    m_mentionInsertsAtCaret = false;
}

} // namespace lumivarka
