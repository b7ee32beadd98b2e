/*
 * Maps the ids stored in character formats to attachments, held in an array whose slots are never
 * removed. Formats get their id from add or formatFor, and layout and drawing come back with the
 * format to reach the attachment. Alongside, contentsChanged follows where table characters stand
 * as the text is edited and queues releaseLeftTables, which empties the slots of tables the text
 * no longer names. Selected and stale chips are kept as text cursors, so the document itself moves
 * those ranges.
 */
#include "richtext/AttachmentRegistry.h"

#include "richtext/AttachmentWalk.h"
#include "richtext/TextAttributes.h"

#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

bool isTable(const std::shared_ptr<TextAttachment>& attachment)
{
    return attachment != nullptr && attachment->kind() == AttachmentKind::table;
}

} // namespace

AttachmentRegistry::AttachmentRegistry(QTextDocument* document)
    : QObject(document)
{
    connect(document, &QTextDocument::contentsChange, this, &AttachmentRegistry::contentsChanged);
}

AttachmentRegistry& AttachmentRegistry::of(QTextDocument& document)
{
    if (AttachmentRegistry* existing = find(&document))
        return *existing;
    return *new AttachmentRegistry(&document);
}

// The registry is found among the document's direct children, where the constructor puts it, so no
// separate map from documents has to be kept in step.
AttachmentRegistry* AttachmentRegistry::find(const QTextDocument* document)
{
    if (document == nullptr)
        return nullptr;
    return document->findChild<AttachmentRegistry*>(QString(), Qt::FindDirectChildrenOnly);
}

AttachmentID AttachmentRegistry::add(std::shared_ptr<TextAttachment> attachment)
{
    if (isTable(attachment))
        ++m_tableEntries;
    m_attachments.push_back(std::move(attachment));
    return AttachmentID(m_attachments.size());
}

// The id keeps its slot, so formats need no change. The table count moves by the difference
// between new and old: a table put where a released one left null adds 1, a table over a table
// adds 0.
bool AttachmentRegistry::replace(AttachmentID id, std::shared_ptr<TextAttachment> attachment)
{
    if (id < 1 || std::size_t(id) > m_attachments.size() || attachment == nullptr)
        return false;
    std::shared_ptr<TextAttachment>& entry = m_attachments[std::size_t(id) - 1];
    m_tableEntries += qsizetype(isTable(attachment)) - qsizetype(isTable(entry));
    entry = std::move(attachment);
    return true;
}

// Keeps m_placedTables in text order across an edit. With tables at 5, 20 and 40, an edit at 10
// that removes 15 and adds 2 drops the one at 20, moves 40 to 27 and reads positions 10 and 11
// again, putting what it finds between the two.
void AttachmentRegistry::contentsChanged(int from, int removed, int added)
{
    // A text without tables, the most common, costs nothing more per edit.
    if (m_tableEntries == 0 && m_placedTables.empty()) {
        // Edits passed over here leave the list out of date, so the next edit that meets a
        // registered table reads the whole text.
        m_placesKnown = false;
        return;
    }
    bool left = false;
    if (m_placesKnown) {
        const auto before = [](const PlacedTable& table, int position) { return table.position < position; };
        auto first = std::lower_bound(m_placedTables.begin(), m_placedTables.end(), from, before);
        auto last = std::lower_bound(first, m_placedTables.end(), from + removed, before);
        // A table in the removed range counts as left even when the same edit puts it back; the
        // queued check then finds it named and keeps it.
        left = first != last;
        first = m_placedTables.erase(first, last);
        const auto insertAt = first - m_placedTables.begin();
        for (auto it = first; it != m_placedTables.end(); ++it)
            it->position += added - removed;
        const std::vector<PlacedTable> inserted = tablesIn(from, from + added);
        m_placedTables.insert(m_placedTables.begin() + insertAt, inserted.begin(), inserted.end());
    } else {
        // The first edit reported, or the first since the text held a
        // table: the tables registered before may have left unseen.
        m_placedTables = tablesIn(0, static_cast<const QTextDocument*>(parent())->characterCount());
        m_placesKnown = true;
        left = true;
    }
    if (!left || m_releaseScheduled)
        return;
    // Checked once the edit is over: a move may take a character out and
    // put it back with its format as it was.
    m_releaseScheduled = true;
    // Bound to this object, so the queued call is dropped if the registry goes with its document
    // first.
    QMetaObject::invokeMethod(this, &AttachmentRegistry::releaseLeftTables, Qt::QueuedConnection);
}

std::vector<AttachmentRegistry::PlacedTable> AttachmentRegistry::tablesIn(int from, int to) const
{
    std::vector<PlacedTable> found;
    const int tableType = objectType(AttachmentKind::table);
    forEachAttachmentCharacter(*static_cast<const QTextDocument*>(parent()), from, to,
        [&](int position, const QTextCharFormat& format, AttachmentID id) {
            if (format.objectType() == tableType)
                found.push_back(PlacedTable{position, id});
        });
    return found;
}

void AttachmentRegistry::releaseLeftTables()
{
    m_releaseScheduled = false;
    if (!m_placesKnown)
        return;
    QSet<AttachmentID> named;
    for (const PlacedTable& table : m_placedTables)
        named.insert(table.id);
    for (std::size_t index = 0; index < m_attachments.size() && m_tableEntries > 0; ++index) {
        std::shared_ptr<TextAttachment>& entry = m_attachments[index];
        if (isTable(entry) && !named.contains(AttachmentID(index + 1))) {
            // The slot stays, empty: erasing it would shift the later ids.
            entry.reset();
            --m_tableEntries;
        }
    }
}

void AttachmentRegistry::reserve(qsizetype count)
{
    // Geometric, as a document takes texts of a few chips again and again.
    const std::size_t needed = m_attachments.size() + std::size_t(std::max<qsizetype>(count, 0));
    // With 98 entries, room for 100 and a count of 5, this reserves 200 rather than 103, so that
    // many small additions do not each move the array.
    if (needed > m_attachments.capacity())
        m_attachments.reserve(std::max(needed, 2 * m_attachments.capacity()));
}

std::shared_ptr<TextAttachment> AttachmentRegistry::attachment(AttachmentID id) const
{
    if (id < 1 || std::size_t(id) > m_attachments.size())
        return nullptr;
    return m_attachments[std::size_t(id) - 1];
}

std::shared_ptr<TextAttachment> AttachmentRegistry::attachment(const QTextFormat& format) const
{
    const std::optional<AttachmentID> id = attachmentID(format);
    if (!id)
        return nullptr;
    return attachment(*id);
}

// The pointer is borrowed: it is good only while the entry is neither replaced nor released, so it
// must not be kept past a return to the event loop.
TextAttachment* AttachmentRegistry::attachmentPointer(const QTextFormat& format) const
{
    const std::optional<AttachmentID> id = attachmentID(format);
    if (!id || *id < 1 || std::size_t(*id) > m_attachments.size())
        return nullptr;
    return m_attachments[std::size_t(*id) - 1].get();
}

void AttachmentRegistry::setSelectedChips(int from, int to)
{
    auto* document = static_cast<QTextDocument*>(parent());
    if (m_selectedChips.isNull()) {
        if (to <= from)
            return;
        m_selectedChips = QTextCursor(document);
    }
    // characterCount includes the final paragraph separator, so the last position a cursor can
    // take is one less.
    const int end = document->characterCount() - 1;
    m_selectedChips.setPosition(std::clamp(from, 0, end));
    // An end before the start collapses to an empty range at the start.
    m_selectedChips.setPosition(std::clamp(std::max(from, to), 0, end), QTextCursor::KeepAnchor);
}

bool AttachmentRegistry::isChipSelected(int position) const
{
    return !m_selectedChips.isNull() && position >= m_selectedChips.selectionStart()
        && position < m_selectedChips.selectionEnd();
}

void AttachmentRegistry::setStaleChips(const QList<std::pair<int, int>>& ranges)
{
    m_staleChips.clear();
    auto* document = qobject_cast<QTextDocument*>(parent());
    if (document == nullptr)
        return;
    const int end = document->characterCount() - 1;
    for (const auto& [from, to] : ranges) {
        if (to <= from)
            continue;
        QTextCursor chips(document);
        chips.setPosition(std::clamp(from, 0, end));
        chips.setPosition(std::clamp(to, 0, end), QTextCursor::KeepAnchor);
        m_staleChips.append(chips);
    }
}

bool AttachmentRegistry::isChipStale(int position) const
{
    return std::any_of(m_staleChips.cbegin(), m_staleChips.cend(), [position](const QTextCursor& chips) {
        return position >= chips.selectionStart() && position < chips.selectionEnd();
    });
}

std::pair<int, int> AttachmentRegistry::selectedChips() const
{
    if (m_selectedChips.isNull())
        return {0, 0};
    return {m_selectedChips.selectionStart(), m_selectedChips.selectionEnd()};
}

// A format may carry an id given by another registry, so the id is kept only when this registry
// holds the very same attachment under it. Otherwise the attachment is registered, or its shared
// id looked up, and the property overwritten.
QTextCharFormat AttachmentFormats::formatFor(const std::shared_ptr<TextAttachment>& attachment, QTextCharFormat format)
{
    const int type = objectType(attachment->kind());
    if (format.objectType() != type)
        format.setObjectType(type);
    const std::optional<AttachmentID> id = attachmentID(format);
    if (id.has_value() && m_registry.attachment(*id) == attachment)
        return format;
    // An attachment that nothing else holds cannot be shared.
    if (attachment.use_count() == 1) {
        format.setProperty(attachmentIDProperty, m_registry.add(attachment));
        return format;
    }
    auto known = m_shared.constFind(attachment.get());
    if (known == m_shared.constEnd())
        known = m_shared.insert(attachment.get(), m_registry.add(attachment));
    format.setProperty(attachmentIDProperty, *known);
    return format;
}

QTextCharFormat attachmentCharFormat(AttachmentKind kind, AttachmentID id)
{
    QTextCharFormat format;
    format.setObjectType(objectType(kind));
    format.setProperty(attachmentIDProperty, id);
    return format;
}

std::optional<AttachmentID> attachmentID(const QTextFormat& format)
{
    const QVariant value = format.property(attachmentIDProperty);
    // A missing property gives an invalid variant, which toInt would turn into 0; the type check
    // tells it apart from an id.
    if (value.metaType().id() != QMetaType::Int)
        return std::nullopt;
    return value.toInt();
}

} // namespace lumivarka
