/*
 * Keeps live widgets over the object characters of a text view and, where asked, gives those
 * characters the size of their widgets. Text changes keep an index of the characters up to date,
 * sorted by position. Changes, scrolls and layout signals all end in updateViews(), mostly through
 * one posted event; it bisects the index for the blocks near the visible area, makes missing views
 * there, and places, shows or hides them. The layout calls back into intrinsicSize() and
 * drawObject(), which answer for hosted views and pass other objects to the handler recorded by
 * takeOverHandler(). Detaching must restore those handlers before the layout pointer is cleared.
 */
#include "editor/ElementViewHost.h"

#include "richtext/AttachmentWalk.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lumivarka {

namespace {

// Registered once at start-up, so the number differs from other registered event types and
// customEvent() can recognise the host's own posts.
const QEvent::Type placementEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// True when the focus is on the widget itself or on a descendant, such as an editor inside a
// hosted view. updateViews() uses it to decide which off-screen views must not be hidden.
bool containsFocus(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

QRect roundedRect(const QRectF& rect)
{
    // The edges are rounded and the size is taken from them, so neighbouring rectangles keep a
    // common edge. With left 10.4 and right 20.6 this gives 10 and 21, a width of 11; rounding the
    // width of 10.2 by itself would put the right edge at 20.
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return QRect(left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top);
}

// The first block whose laid-out bottom reaches down to `y`, or the first
// block not laid out yet. Qt's own hit test walks block by block from a
// checkpoint and, for a point in the gap between two paragraphs or in the
// top margin, on to the end of the document: on a long paper that cost
// every keystroke near the top a walk over the whole text. Blocks of the
// root frame are laid out top to bottom, in order, so they can be bisected.
QTextBlock blockReachingDownTo(const QTextDocument& document, double y)
{
    // The answer stays within low..high throughout. With block bottoms 20, 40, 60 and y = 50, the
    // middle block 1 ends above y, so low becomes 2 and block 2 is returned. When every block ends
    // above y, the last one is returned.
    int low = 0;
    int high = document.blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextBlock block = document.findBlockByNumber(middle);
        const QTextLayout* layout = block.layout();
        // A block without lines counts as not above, and the test stops before
        // blockBoundingRect(), which would lay the block out. The search therefore doesn't force
        // layout of text further down.
        const bool above = layout != nullptr && layout->lineCount() > 0
            && document.documentLayout()->blockBoundingRect(block).bottom() < y;
        if (above)
            low = middle + 1;
        else
            high = middle;
    }
    return document.findBlockByNumber(low);
}

} // namespace

ElementViewHost::ElementViewHost(QTextEdit* textEdit)
    : QObject(textEdit)
    , m_textEdit(textEdit)
{
    // QWidget announces its destruction before it deletes its children (this
    // host among them); from then on the text view must not be touched. The
    // views die with the viewport.
    connect(textEdit, &QObject::destroyed, this, [this] {
        // The handlers go back first, while m_layout can still tell whether the layout is alive.
        // Clearing m_textEdit then makes the destructor skip its loop over the views and makes
        // schedulePlacement() and updateViews() return early.
        restoreHandlers();
        m_textEdit = nullptr;
        m_views.clear();
        m_shown.clear();
    });
    m_viewport = textEdit->viewport();
    m_viewport->installEventFilter(this);
    connect(textEdit->verticalScrollBar(), &QScrollBar::valueChanged, this, &ElementViewHost::updateViews);
    connect(textEdit->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ElementViewHost::updateViews);
    // No provider exists yet, so the index built here is empty; registerProvider() marks it stale
    // later.
    attachDocument();
}

ElementViewHost::~ElementViewHost()
{
    if (m_textEdit != nullptr) {
        // The keys are copied because destroyView() removes entries from m_views. Here the host is
        // deleted while its text view lives on, so the views have to be removed explicitly.
        const QList<AttachmentID> ids = m_views.keys();
        for (const AttachmentID id : ids)
            destroyView(id);
    }
    restoreHandlers();
}

void ElementViewHost::registerProvider(AttachmentKind kind, ElementViewProvider provider, ElementViewSizing sizing)
{
    const int type = objectType(kind);
    // Views from the earlier provider go, and so do entries marked as declined, so the new
    // provider is asked about each attachment again.
    const QList<AttachmentID> ids = m_views.keys();
    for (const AttachmentID id : ids) {
        if (m_views.value(id).kind == kind)
            destroyView(id);
    }
    // The entry is updated in place: on a second registration its recorded previous handler
    // survives, since takeOverHandler() returns early when the host already handles the type.
    Provider& entry = m_providers[type];
    entry.make = std::move(provider);
    entry.sizing = sizing;
    if (m_layout)
        takeOverHandler(kind);
    // The element layers register one kind after another as an editor is
    // made: the index follows once, at the next placement, instead of
    // after each of them with a walk over the whole text.
    m_indexStale = true;
    schedulePlacement();
}

QWidget* ElementViewHost::view(AttachmentID id) const
{
    // Null covers three cases: no entry, an entry whose provider declined, and a widget deleted by
    // someone else, which the QPointer reports as null.
    const auto found = m_views.constFind(id);
    return found == m_views.constEnd() ? nullptr : found->widget.data();
}

qsizetype ElementViewHost::viewCount() const
{
    // Entries without a live widget, declined or deleted elsewhere, are left out of the count.
    return std::count_if(
        m_views.cbegin(), m_views.cend(), [](const Hosted& hosted) { return !hosted.widget.isNull(); });
}

// MARK: - Document and handlers

void ElementViewHost::attachDocument()
{
    if (m_textEdit == nullptr)
        return;
    m_document = m_textEdit->document();
    if (!m_document)
        return;
    m_layout = m_document->documentLayout();
    connect(m_document, &QTextDocument::contentsChange, this, &ElementViewHost::contentsChanged);
    // A document destroyed under the host leaves m_document null; the next placement then sees
    // that it differs from the text view's document and attaches again.
    connect(m_document, &QObject::destroyed, this, &ElementViewHost::schedulePlacement);
    connect(m_layout, &QAbstractTextDocumentLayout::update, this, &ElementViewHost::schedulePlacement);
    connect(m_layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &ElementViewHost::schedulePlacement);
    // Providers outlive a change of document. Each type is turned back into its kind by
    // subtracting the first attachment type, and the new layout's own handler is recorded as the
    // one to fall back on.
    const QList<int> types = m_providers.keys();
    for (const int type : types)
        takeOverHandler(static_cast<AttachmentKind>(type - firstAttachmentObjectType));
    rebuildIndex();
    schedulePlacement();
}

void ElementViewHost::detachDocument()
{
    // The order matters: restoreHandlers() and the disconnects need the document and layout
    // pointers, which are cleared only afterwards. m_providers stays, because attachDocument()
    // registers the same kinds on the next layout.
    const QList<AttachmentID> ids = m_views.keys();
    for (const AttachmentID id : ids)
        destroyView(id);
    restoreHandlers();
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    if (m_layout)
        disconnect(m_layout, nullptr, this, nullptr);
    m_document.clear();
    m_layout.clear();
    m_index.clear();
    m_occurrences.clear();
    m_indexStale = false;
}

void ElementViewHost::takeOverHandler(AttachmentKind kind)
{
    const int type = objectType(kind);
    QTextObjectInterface* current = m_layout->handlerForObject(type);
    // Without this check the host would record itself as the previous handler, and intrinsicSize()
    // and drawObject() would call themselves without end.
    if (current == static_cast<QTextObjectInterface*>(this))
        return;
    Provider& provider = m_providers[type];
    provider.previous = current;
    // The interface pointer alone can't tell when its handler is deleted, so the QObject behind it
    // is tracked as well. A handler that is not a QObject leaves this null and is treated as
    // absent.
    provider.previousObject = dynamic_cast<QObject*>(current);
    m_layout->registerHandler(type, this);
}

void ElementViewHost::restoreHandlers()
{
    if (!m_layout)
        return;
    for (auto it = m_providers.begin(); it != m_providers.end(); ++it) {
        // A type that someone else has taken over since is left with that handler.
        if (m_layout->handlerForObject(it.key()) != static_cast<QTextObjectInterface*>(this))
            continue;
        m_layout->unregisterHandler(it.key(), this);
        if (it->previousObject)
            m_layout->registerHandler(it.key(), it->previousObject);
        it->previous = nullptr;
        it->previousObject.clear();
    }
}

QTextObjectInterface* ElementViewHost::previousHandler(int objectType) const
{
    const auto found = m_providers.constFind(objectType);
    // The raw interface pointer is handed out only while the tracked object lives; otherwise it
    // could dangle.
    if (found == m_providers.constEnd() || !found->previousObject)
        return nullptr;
    return found->previous;
}

// MARK: - The index of object characters

std::vector<ElementViewHost::Entry> ElementViewHost::scan(int from, int to) const
{
    std::vector<Entry> found;
    if (!m_document)
        return found;
    // Characters whose kind has no provider are left out. m_index is searched by bisection, so
    // entries must be appended in ascending position.
    forEachAttachmentCharacter(
        *m_document, from, to, [&](int position, const QTextCharFormat& format, AttachmentID id) {
            const std::optional<AttachmentKind> kind = attachmentKind(format);
            if (kind && m_providers.contains(objectType(*kind)))
                found.push_back(Entry{position, id, *kind});
        });
    return found;
}

void ElementViewHost::rebuildIndex()
{
    m_indexStale = false;
    m_index.clear();
    m_occurrences.clear();
    if (m_document && !m_providers.isEmpty())
        m_index = scan(0, m_document->characterCount());
    // Counts how often each attachment stands in the text: an id found at two positions gets 2,
    // and its view survives until both are gone.
    for (const Entry& entry : m_index)
        ++m_occurrences[entry.id];
    dropViewsOfVanishedAttachments();
}

// Updates the index without reading the rest of the text. With entries at 5, 12 and 30 and a
// change at 10 that removes 4 and adds 1 character, the entry at 12 lies in 10..13 and goes, 30
// becomes 27, and only position 10 is scanned for new entries.
void ElementViewHost::contentsChanged(int from, int removed, int added)
{
    if (m_providers.isEmpty())
        return;
    if (m_indexStale) {
        // The rebuild to come reads the text as it is then.
        schedulePlacement();
        return;
    }
    const auto byPosition = [](const Entry& entry, int position) { return entry.position < position; };
    auto first = std::lower_bound(m_index.begin(), m_index.end(), from, byPosition);
    auto last = std::lower_bound(first, m_index.end(), from + removed, byPosition);
    for (auto it = first; it != last; ++it) {
        if (--m_occurrences[it->id] <= 0)
            m_occurrences.remove(it->id);
    }
    first = m_index.erase(first, last);
    // Kept as an index because inserting may move the vector's storage. The entries behind it are
    // shifted before the insertion, since the scanned ones already carry positions in the new text
    // and must not be shifted.
    const qsizetype insertAt = first - m_index.begin();
    for (auto it = first; it != m_index.end(); ++it)
        it->position += added - removed;
    const std::vector<Entry> inserted = scan(from, from + added);
    for (const Entry& entry : inserted)
        ++m_occurrences[entry.id];
    m_index.insert(m_index.begin() + insertAt, inserted.begin(), inserted.end());
    // Runs only after the inserted characters are counted. A change reported as one character
    // removed and one added, as markContentsDirty() causes, takes an id to zero and back to one,
    // and its view must survive that.
    dropViewsOfVanishedAttachments();
    schedulePlacement();
}

void ElementViewHost::dropViewsOfVanishedAttachments()
{
    // Collected first, because destroyView() changes m_views and would upset the iteration.
    QList<AttachmentID> vanished;
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
        if (!m_occurrences.contains(it.key()))
            vanished.append(it.key());
    }
    for (const AttachmentID id : vanished)
        destroyView(id);
}

void ElementViewHost::destroyView(AttachmentID id)
{
    // The entry leaves the maps before the widget is touched, so anything that hide() sets off
    // finds no view for this id.
    const Hosted hosted = m_views.take(id);
    m_shown.remove(id);
    if (QWidget* widget = hosted.widget) {
        // The view may be on the stack (its own button removed the element).
        widget->removeEventFilter(this);
        widget->hide();
        widget->deleteLater();
    }
}

std::optional<QTextCharFormat> ElementViewHost::objectFormatAt(int position) const
{
    if (position < 0 || m_document->characterAt(position) != QChar::ObjectReplacementCharacter)
        return std::nullopt;
    // QTextCursor::charFormat() describes the character before the cursor, so the format of the
    // character at 7 is read with the cursor at 8.
    QTextCursor cursor(m_document);
    cursor.setPosition(position + 1);
    QTextCharFormat format = cursor.charFormat();
    if (format.objectType() == QTextFormat::NoObject)
        return std::nullopt;
    return format;
}

bool ElementViewHost::isFirstOccurrence(const Entry& entry) const
{
    // Nearly free for an id that occurs once; only repeated ids pay for the linear search. Since
    // the index is sorted by position, the first match there is the earliest occurrence.
    if (m_occurrences.value(entry.id) <= 1)
        return true;
    const auto first
        = std::find_if(m_index.cbegin(), m_index.cend(), [&](const Entry& other) { return other.id == entry.id; });
    return first == m_index.cend() || first->position == entry.position;
}

// MARK: - Geometry

QPointF ElementViewHost::scrollOffset() const
{
    // In a right-to-left view the bar's value counts from the other side: with a maximum of 100
    // and a value of 30, the content is shifted by 70.
    const QScrollBar* horizontal = m_textEdit->horizontalScrollBar();
    const double x = m_textEdit->isRightToLeft() ? horizontal->maximum() - horizontal->value() : horizontal->value();
    return QPointF(x, m_textEdit->verticalScrollBar()->value());
}

std::optional<QRectF> ElementViewHost::objectRectInDocument(int position, const QTextFormat& format) const
{
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || !block.isVisible())
        return std::nullopt;
    // Asking for the block's rectangle lays the block out.
    const QRectF blockRect = m_layout->blockBoundingRect(block);
    const QTextLayout* textLayout = block.layout();
    if (textLayout == nullptr)
        return std::nullopt;
    // Line lookup and cursorToX() work with offsets inside the block, not with document positions.
    const int offset = position - block.position();
    const QTextLine line = textLayout->lineForTextPosition(offset);
    if (!line.isValid())
        return std::nullopt;
    QTextObjectInterface* handler = m_layout->handlerForObject(format.objectType());
    if (handler == nullptr)
        return std::nullopt;
    // For a hosted kind this handler is normally the host itself, so a followed view contributes
    // its stored size here.
    const QSizeF size = handler->intrinsicSize(m_document, position, format);
    // The object's left edge is its leading side in left-to-right text and its trailing side in
    // right-to-left text; the smaller x is right for both.
    const double x = std::min(line.cursorToX(offset), line.cursorToX(offset + 1));
    // Objects stand on the baseline unless their format aligns them with the
    // line box (its exact height, not the rounded QTextLine::height()).
    const double lineHeight
        = line.ascent() + line.descent() + (line.leadingIncluded() ? std::max(line.leading(), 0.0) : 0.0);
    // For a line at y 0 with ascent 100, descent 10 and no leading, an object 80 high gets top 20
    // on the baseline, 0 for AlignTop, 15 for AlignMiddle and 30 for AlignBottom.
    double top = line.y() + line.ascent() - size.height();
    switch (format.toCharFormat().verticalAlignment()) {
    case QTextCharFormat::AlignTop:
        top = line.y();
        break;
    case QTextCharFormat::AlignMiddle:
        top = line.y() + (lineHeight - size.height()) / 2;
        break;
    case QTextCharFormat::AlignBottom:
        top = line.y() + lineHeight - size.height();
        break;
    default:
        break;
    }
    return QRectF(blockRect.left() + x, blockRect.top() + top, size.width(), size.height());
}

std::optional<QRect> ElementViewHost::objectRect(int position) const
{
    if (m_textEdit == nullptr || !m_document || !m_layout)
        return std::nullopt;
    // Positions that are negative or hold no object character end here, so the geometry code below
    // can rely on a valid object format.
    const std::optional<QTextCharFormat> format = objectFormatAt(position);
    if (!format)
        return std::nullopt;
    const std::optional<QRectF> rect = objectRectInDocument(position, *format);
    if (!rect)
        return std::nullopt;
    return roundedRect(rect->translated(-scrollOffset()));
}

double ElementViewHost::roomWidth(int position) const
{
    // A text width of zero or less means none was set, and the page width stands in. With width
    // 600, root frame margins of 4 on each side and one indent step of 40, the room is 552. The
    // floor of 1 keeps deeply indented paragraphs from yielding zero or a negative width.
    double available = m_document->textWidth();
    if (available <= 0)
        available = m_document->pageSize().width();
    const QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
    const QTextBlockFormat paragraph = m_document->findBlock(position).blockFormat();
    available -= frame.leftMargin() + frame.rightMargin() + 2 * (frame.padding() + frame.border());
    available -= paragraph.leftMargin() + paragraph.rightMargin() + paragraph.indent() * m_document->indentWidth();
    return std::max(available, 1.0);
}

QSizeF ElementViewHost::followedSize(QWidget* widget, double available) const
{
    const QSize hint = widget->sizeHint();
    // An expanding view, or one without a valid width hint, takes the whole room.
    double width = (widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) || hint.width() < 0
        ? available
        : hint.width();
    // The room has the last word, even over the widget's minimum width: with 500.7 available, a
    // hint of 620 or a minimum of 550 both end at 500. The width is floored because
    // heightForWidth() takes whole pixels.
    width = std::min<double>(std::max<double>(width, widget->minimumWidth()), widget->maximumWidth());
    width = std::floor(std::min(width, available));
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(static_cast<int>(width)) : hint.height();
    // A negative height means that the widget gave no usable answer, so its minimum size hint is
    // used, or 0 failing that.
    if (height < 0)
        height = std::max(widget->minimumSizeHint().height(), 0);
    // std::clamp() requires the upper bound not to be below the lower one, so the maximum is
    // raised to the minimum where needed.
    height = std::clamp(height, widget->minimumHeight(), std::max(widget->minimumHeight(), widget->maximumHeight()));
    return QSizeF(width, height);
}

// MARK: - QTextObjectInterface

QSizeF ElementViewHost::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    // The view's size counts only for the first occurrence in the host's own document and only for
    // followsView kinds. Until a view exists, and for repeated occurrences, the previous handler's
    // size is used; ensureView() marks the character dirty once that changes.
    const std::optional<AttachmentID> id = attachmentID(format);
    const auto provider = m_providers.constFind(format.objectType());
    if (id && document == m_document && provider != m_providers.constEnd()
        && provider->sizing == ElementViewSizing::followsView) {
        const auto hosted = m_views.find(*id);
        if (hosted != m_views.end() && hosted->widget && isFirstOccurrence(Entry{position, *id, hosted->kind})) {
            // The layout asks again whenever it shapes the paragraph, also
            // without laying its lines out again; a size measured anew here
            // would differ from the one the lines were made with. The view's
            // own changes reach the layout through followViewSize().
            const double room = roomWidth(position);
            // Measured when no size is stored yet, as a default QSizeF is invalid, or when the
            // room has another width, for instance after a window resize. Otherwise the stored
            // size is returned unchanged.
            if (!hosted->objectSize.isValid() || hosted->measuredForWidth != room) {
                hosted->objectSize = followedSize(hosted->widget, room);
                hosted->measuredForWidth = room;
            }
            return hosted->objectSize;
        }
    }
    if (QTextObjectInterface* previous = previousHandler(format.objectType()))
        return previous->intrinsicSize(document, position, format);
    return QSizeF();
}

void ElementViewHost::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int position, const QTextFormat& format)
{
    // A view suppresses the drawing even while it is hidden. Repeated occurrences, declined
    // attachments and other documents go on to the previous handler.
    if (const std::optional<AttachmentID> id = attachmentID(format); id && document == m_document) {
        const auto hosted = m_views.constFind(*id);
        if (hosted != m_views.constEnd() && hosted->widget && isFirstOccurrence(Entry{position, *id, hosted->kind}))
            return; // the view covers the object
    }
    if (QTextObjectInterface* previous = previousHandler(format.objectType()))
        previous->drawObject(painter, rect, document, position, format);
}

// MARK: - Placement

void ElementViewHost::schedulePlacement()
{
    // Many signals from one change collapse into a single event, since the flag stays set until
    // updateViews() runs.
    if (m_placementPending || m_textEdit == nullptr)
        return;
    m_placementPending = true;
    // Ahead of the paint that the same change has asked for.
    QCoreApplication::postEvent(this, new QEvent(placementEvent), Qt::HighEventPriority);
}

void ElementViewHost::customEvent(QEvent* event)
{
    if (event->type() == placementEvent) {
        // A direct call to updateViews() clears the flag but leaves the event queued; that event
        // then has nothing to do.
        if (m_placementPending)
            updateViews();
        return;
    }
    QObject::customEvent(event);
}

ElementViewHost::Hosted* ElementViewHost::ensureView(const Entry& entry)
{
    const auto existing = m_views.find(entry.id);
    // A declined entry is returned as it is, so the provider isn't asked again at each placement.
    // An entry whose widget was deleted elsewhere falls through and gets a new view.
    if (existing != m_views.end() && (existing->widget || existing->declined))
        return &*existing;
    const Provider& provider = m_providers[objectType(entry.kind)];
    const AttachmentRegistry* registry = AttachmentRegistry::find(m_document);
    const std::shared_ptr<TextAttachment> attachment = registry ? registry->attachment(entry.id) : nullptr;
    QWidget* widget = attachment && provider.make ? provider.make(attachment) : nullptr;
    // Looked up after the provider has run: an insertion into the hash meanwhile could move its
    // entries and invalidate a reference taken earlier.
    Hosted& hosted = m_views[entry.id];
    hosted.kind = entry.kind;
    if (widget == nullptr) {
        hosted.declined = true;
        return &hosted;
    }
    // Hidden explicitly, so the view doesn't appear along with the viewport before it has a
    // geometry.
    widget->hide();
    widget->setParent(m_viewport);
    widget->installEventFilter(this);
    hosted.widget = widget;
    hosted.declined = false;
    if (provider.sizing == ElementViewSizing::followsView)
        m_document->markContentsDirty(entry.position, 1); // lays the object out at the view's size
    return &hosted;
}

void ElementViewHost::updateViews()
{
    if (m_placing) {
        // Asked again by what the running placement did (a scroll).
        schedulePlacement();
        return;
    }
    // Cleared before the work starts, so that changes made during this placement, such as laying
    // out a new view's character again, can post a further one.
    m_placementPending = false;
    if (m_textEdit == nullptr || !m_viewport)
        return;
    const QScopedValueRollback<bool> guard(m_placing, true);
    // Nothing tells the host directly that the text view was given another document or layout, so
    // both are compared at each placement. Handlers and connections of the old pair are dropped
    // before the new pair is taken.
    if (m_textEdit->document() != m_document || (m_document && m_document->documentLayout() != m_layout)) {
        detachDocument();
        attachDocument();
    }
    if (!m_document || !m_layout)
        return;
    if (m_indexStale)
        rebuildIndex();
    // Someone may have registered a handler for a hosted kind since.
    const QList<int> types = m_providers.keys();
    // The handler found here becomes the kind's previous handler and draws it where no view is
    // hosted.
    for (const int type : types) {
        if (m_layout->handlerForObject(type) != static_cast<QTextObjectInterface*>(this))
            takeOverHandler(static_cast<AttachmentKind>(type - firstAttachmentObjectType));
    }

    const QRect visible = m_viewport->rect();
    // Views are prepared one viewport height beyond each edge, and at least 200 pixels. Scrolled
    // to 1000 with a height of 600, the range runs from 400 to 2200.
    const double margin = std::max(visible.height(), 200);
    const auto byPosition = [](const Entry& entry, int position) { return entry.position < position; };

    QSet<AttachmentID> nowShown;
    // The second pass works with the index rebuilt after a mismatch. The limit of two keeps a
    // mismatch that persists from looping forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        nowShown.clear();
        bool stale = false;
        const QPointF offset = scrollOffset();
        const double top = std::max(offset.y() - margin, 0.0);
        const double bottom = offset.y() + visible.height() + margin;
        QTextBlock firstBlock;
        QTextBlock lastBlock;
        // Bisection needs blocks laid out in order, which holds only while the root frame has no
        // child frames; tables are frames too.
        if (m_document->rootFrame()->childFrames().isEmpty()) {
            firstBlock = blockReachingDownTo(*m_document, top);
            lastBlock = blockReachingDownTo(*m_document, bottom);
        } else {
            // Blocks inside frames are placed relative to their frame.
            firstBlock = m_document->findBlock(m_layout->hitTest(QPointF(0, top), Qt::FuzzyHit));
            // The right edge from the page width: asking the layout for its
            // size would lay out the whole document, which an opening long
            // paper does a screen at a time.
            const double rightEdge = std::max(m_document->textWidth(), 0.0);
            lastBlock = m_document->findBlock(m_layout->hitTest(QPointF(rightEdge, bottom), Qt::FuzzyHit));
        }
        // When a block can't be found, the range opens up to the start or end of the text. The end
        // is exclusive: a last block at 100 with length 25 gives 125.
        const int from = firstBlock.isValid() ? firstBlock.position() : 0;
        const int to = lastBlock.isValid() ? lastBlock.position() + lastBlock.length() : m_document->characterCount();
        // A copy: making a view re-lays its character out, which passes
        // through contentsChanged().
        const std::vector<Entry> candidates(std::lower_bound(m_index.cbegin(), m_index.cend(), from, byPosition),
            std::lower_bound(m_index.cbegin(), m_index.cend(), to, byPosition));
        for (const Entry& entry : candidates) {
            // Each entry is checked against the text before use, since a wrong position would put
            // a view over another character.
            const std::optional<QTextCharFormat> format = objectFormatAt(entry.position);
            if (!format || attachmentID(*format) != entry.id) {
                stale = true;
                break;
            }
            if (!isFirstOccurrence(entry))
                continue;
            // The block range is only a coarse filter: a tall paragraph may reach into it while
            // this object lies far outside. Hidden blocks give no rectangle and are skipped as
            // well.
            std::optional<QRectF> rect = objectRectInDocument(entry.position, *format);
            if (!rect || rect->bottom() < offset.y() - margin || rect->top() > offset.y() + visible.height() + margin)
                continue;
            // Asked before ensureView(), which may make the view and so change the object's size;
            // the rectangle taken above would then be out of date.
            bool resized = !view(entry.id);
            Hosted* hosted = ensureView(entry);
            if (hosted == nullptr || !hosted->widget)
                continue;
            QWidget* widget = hosted->widget;
            if (!resized && widget->isHidden())
                resized = followViewSize(entry.id, entry.position); // it did not report changes while hidden
            if (resized)
                rect = objectRectInDocument(entry.position, *format);
            if (!rect)
                continue;
            // The scroll offset is read again, because laying the object out at a new size can
            // have moved the scroll bars since the pass began.
            const QRect geometry = roundedRect(rect->translated(-scrollOffset()));
            if (widget->geometry() != geometry)
                widget->setGeometry(geometry);
            // A view within the margin but outside the viewport is made and placed, yet stays
            // hidden until it scrolls in or unless it holds the focus.
            if (geometry.intersects(visible) || containsFocus(widget)) {
                if (widget->isHidden())
                    widget->show();
                nowShown.insert(entry.id);
            } else if (!widget->isHidden()) {
                widget->hide();
            }
        }
        if (!stale)
            break;
        // The text changed in a way its change report did not cover.
        rebuildIndex();
    }

    // Covers views shown by the last placement that this one didn't reach, such as those scrolled
    // beyond the margin in one jump.
    for (const AttachmentID id : std::as_const(m_shown)) {
        if (nowShown.contains(id))
            continue;
        const auto hosted = m_views.constFind(id);
        if (hosted == m_views.constEnd() || !hosted->widget)
            continue;
        if (containsFocus(hosted->widget)) {
            // Hiding would throw the keyboard focus out of the view; it stays,
            // clipped by the viewport, until the focus leaves.
            nowShown.insert(id);
            continue;
        }
        hosted->widget->hide();
    }
    m_shown = nowShown;
}

bool ElementViewHost::followViewSize(AttachmentID id, int position)
{
    const auto hosted = m_views.find(id);
    if (hosted == m_views.end() || !hosted->widget
        || m_providers.value(objectType(hosted->kind)).sizing != ElementViewSizing::followsView)
        return false;
    const double room = roomWidth(position);
    const QSizeF size = followedSize(hosted->widget, room);
    // An unchanged measure causes no new layout. This ends the round trip in which placing a view
    // makes it request a layout again.
    if (size == hosted->objectSize && room == hosted->measuredForWidth)
        return false;
    // Stored before the character is marked dirty: the layout then asks intrinsicSize(), which
    // returns the stored size and would otherwise hand back the old one.
    hosted->objectSize = size;
    hosted->measuredForWidth = room;
    m_document->markContentsDirty(position, 1);
    return true;
}

void ElementViewHost::viewSizeHintChanged(const QList<QWidget*>& widgets)
{
    // During a placement, measuring here would lay text out again under the rectangles being
    // worked out.
    if (!m_document || m_placing)
        return;
    // The rebuild may destroy some of the listed views. They are deleted later, so the pointers
    // hold for this call, and idOfView() no longer finds them.
    if (m_indexStale)
        rebuildIndex();
    for (QWidget* widget : widgets) {
        const std::optional<AttachmentID> id = idOfView(widget);
        if (!id)
            continue;
        // The first match in the sorted index is the first occurrence, the one that carries the
        // view.
        const auto entry = std::find_if(
            m_index.cbegin(), m_index.cend(), [&](const Entry& candidate) { return candidate.id == *id; });
        if (entry != m_index.cend())
            followViewSize(*id, entry->position);
    }
}

std::optional<AttachmentID> ElementViewHost::idOfView(const QObject* widget) const
{
    // Compares addresses only. The argument must not be null, since a declined entry holds a null
    // widget and would match.
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it) {
        if (it->widget == widget)
            return it.key();
    }
    return std::nullopt;
}

bool ElementViewHost::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address: the viewport hears of its text view's destruction
    // (hide events) while the text view is already half gone.
    if (m_textEdit != nullptr && watched == m_viewport) {
        switch (event->type()) {
        // A resize can change both the visible range and the width of the room.
        case QEvent::Resize:
        case QEvent::Show:
            schedulePlacement();
            break;
        case QEvent::LayoutRequest: {
            // A hosted view asked for another size (posted to its parent).
            QList<QWidget*> widgets;
            for (const Hosted& hosted : std::as_const(m_views)) {
                // Hidden views are passed over; updateViews() measures them through
                // followViewSize() before showing them again.
                if (hosted.widget && !hosted.widget->isHidden())
                    widgets.append(hosted.widget);
            }
            viewSizeHintChanged(widgets);
            break;
        }
        case QEvent::Paint:
            // A document swapped on the text view is noticed at its next paint, and the placement
            // then attaches to it.
            if (m_textEdit->document() != m_document)
                schedulePlacement();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::LayoutRequest) {
        // A request delivered to a hosted view itself concerns that view alone; idOfView() turns
        // away widgets that aren't hosted.
        if (auto* widget = qobject_cast<QWidget*>(watched))
            viewSizeHintChanged({widget});
    }
    // The host only listens: events it has looked at still go on to their target.
    return QObject::eventFilter(watched, event);
}

} // namespace lumivarka
