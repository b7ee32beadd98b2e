// Comments of PaperCRDTStore: the entries under "comments", their anchor marks
// and the reconciliation of anchors with the text.

#include "document/CommentAnchors.h"
#include "document/PaperCRDTStore.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace lumivarka {

namespace {

constexpr std::string_view commentsRootKey = "comments";
constexpr std::string_view commentMark = "comment";

std::string commentUtf8(const QString& text)
{
    return text.toStdString();
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

crdt::Timestamp timestamp(Date date)
{
    const double milliseconds = std::round(date.unixMilliseconds());
    if (!std::isfinite(milliseconds))
        return {};
    constexpr double limit = 9.0e18; // well inside int64, far beyond any calendar date
    return {static_cast<std::int64_t>(std::clamp(milliseconds, -limit, limit))};
}

std::optional<crdt::ObjId> objectOf(const crdt::Result<std::optional<crdt::Value>>& value, crdt::ObjType type)
{
    if (!value || !value->has_value())
        return std::nullopt;
    const auto* object = std::get_if<crdt::ObjectRef>(&**value);
    if (!object || object->type != type)
        return std::nullopt;
    return object->id;
}

const crdt::ScalarValue* scalarAt(const crdt::Result<std::optional<crdt::Value>>& value)
{
    if (!value || !value->has_value())
        return nullptr;
    return std::get_if<crdt::ScalarValue>(&**value);
}

// Reads of one key of one entry: a failed read, a missing key or another type
// all give the default, so one damaged entry never hides the others.
QString readString(const crdt::Document& doc, const crdt::ObjId& map, std::string_view key)
{
    const auto value = doc.get(map, key);
    if (const auto* scalar = scalarAt(value)) {
        if (const auto* text = std::get_if<std::string>(scalar))
            return QString::fromStdString(*text);
    }
    return {};
}

Date readDate(const crdt::Document& doc, const crdt::ObjId& map, std::string_view key)
{
    const auto value = doc.get(map, key);
    if (const auto* scalar = scalarAt(value)) {
        if (const auto* time = std::get_if<crdt::Timestamp>(scalar))
            return Date::fromUnixSeconds(static_cast<double>(time->milliseconds) / 1000.0);
    }
    return Date::unixEpoch();
}

bool readBool(const crdt::Document& doc, const crdt::ObjId& map, std::string_view key)
{
    const auto value = doc.get(map, key);
    if (const auto* scalar = scalarAt(value)) {
        if (const auto* flag = std::get_if<bool>(scalar))
            return *flag;
    }
    return false;
}

QList<PaperReply> readReplies(const crdt::Document& doc, const crdt::ObjId& comment)
{
    const auto list = objectOf(doc.get(comment, "replies"), crdt::ObjType::List);
    if (!list)
        return {};
    const auto length = doc.length(*list);
    if (!length)
        return {};
    QList<PaperReply> replies;
    for (std::size_t index = 0; index < *length; ++index) {
        const auto element = doc.getAt(*list, index);
        if (!element)
            continue;
        const auto* object = std::get_if<crdt::ObjectRef>(&*element);
        if (!object || object->type != crdt::ObjType::Map)
            continue;
        replies.append(PaperReply{
            .id = readString(doc, object->id, "id"),
            .author = readString(doc, object->id, "author"),
            .authorID = readString(doc, object->id, "authorID"),
            .body = readString(doc, object->id, "body"),
            .createdAt = readDate(doc, object->id, "createdAt"),
        });
    }
    return replies;
}

std::u32string decodeScalars(const std::string& text)
{
    const QList<uint> ucs4 = QString::fromStdString(text).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

template <class T>
std::unexpected<PaperCRDTFailure> failure(const crdt::Result<T>& result)
{
    return std::unexpected(PaperCRDTFailure(result.error()));
}

} // namespace

PaperCRDTResult<crdt::ObjId> PaperCRDTStore::commentsMap()
{
    const auto value = m_doc.get(crdt::root, commentsRootKey);
    if (!value)
        return failure(value);
    if (auto map = objectOf(value, crdt::ObjType::Map))
        return *map;
    auto made = m_doc.putObject(crdt::root, commentsRootKey, crdt::ObjType::Map);
    if (!made)
        return failure(made);
    return *made;
}

PaperCRDTResult<QString> PaperCRDTStore::addComment(
    const QString& author, const QString& authorID, const QString& body, Date createdAt, const QString& quote)
{
    const QString id = newID();
    auto scope = m_doc.beginChange();
    auto map = commentsMap();
    if (!map)
        return std::unexpected(map.error());
    auto entry = m_doc.putObject(*map, commentUtf8(id), crdt::ObjType::Map);
    if (!entry)
        return failure(entry);
    const std::pair<std::string_view, crdt::ScalarValue> fields[] = {
        {"author", commentUtf8(author)},
        {"authorID", commentUtf8(authorID)},
        {"body", commentUtf8(body)},
        {"createdAt", timestamp(createdAt)},
        {"resolved", false},
        {"quote", commentUtf8(quote)},
    };
    for (const auto& [key, value] : fields) {
        if (auto put = m_doc.put(*entry, key, value); !put)
            return failure(put);
    }
    if (auto replies = m_doc.putObject(*entry, "replies", crdt::ObjType::List); !replies)
        return failure(replies);
    return id;
}

PaperCRDTResult<void> PaperCRDTStore::setCommentMark(ScalarRange range, const std::optional<QString>& commentID)
{
    const crdt::ScalarValue value
        = commentID ? crdt::ScalarValue(commentUtf8(*commentID)) : crdt::ScalarValue(crdt::Null{});
    auto marked = m_doc.mark(m_textObject, range.start, range.end, commentMark, value, crdt::Expand::None);
    if (!marked)
        return failure(marked);
    return {};
}

PaperCRDTResult<QList<PaperComment>> PaperCRDTStore::comments()
{
    const auto value = m_doc.get(crdt::root, commentsRootKey);
    if (!value)
        return failure(value);
    const auto map = objectOf(value, crdt::ObjType::Map);
    if (!map)
        return QList<PaperComment>{};
    const auto entries = m_doc.entries(*map);
    if (!entries)
        return failure(entries);
    if (entries->empty())
        return QList<PaperComment>{};
    const auto ranges = anchorRanges();
    if (!ranges)
        return std::unexpected(ranges.error());

    QList<PaperComment> comments;
    for (const crdt::MapEntry& entry : *entries) {
        const auto* object = std::get_if<crdt::ObjectRef>(&entry.value);
        if (!object || object->type != crdt::ObjType::Map)
            continue;
        const QString id = QString::fromStdString(entry.key);
        comments.append(PaperComment{
            .id = id,
            .range = ranges->contains(id) ? std::optional(ranges->value(id)) : std::nullopt,
            .author = readString(m_doc, object->id, "author"),
            .authorID = readString(m_doc, object->id, "authorID"),
            .body = readString(m_doc, object->id, "body"),
            .createdAt = readDate(m_doc, object->id, "createdAt"),
            .resolved = readBool(m_doc, object->id, "resolved"),
            .replies = readReplies(m_doc, object->id),
            .quote = readString(m_doc, object->id, "quote"),
        });
    }
    const auto start = [](const PaperComment& comment) {
        return comment.range ? comment.range->start : std::numeric_limits<std::size_t>::max();
    };
    std::ranges::stable_sort(comments, [&](const PaperComment& a, const PaperComment& b) {
        if (start(a) != start(b))
            return start(a) < start(b);
        return a.createdAt < b.createdAt;
    });
    return comments;
}

// The map of one comment, when "comments" is a map holding it.
static std::optional<crdt::ObjId> commentEntry(const crdt::Document& doc, const QString& commentID)
{
    const auto map = objectOf(doc.get(crdt::root, commentsRootKey), crdt::ObjType::Map);
    if (!map)
        return std::nullopt;
    return objectOf(doc.get(*map, commentUtf8(commentID)), crdt::ObjType::Map);
}

PaperCRDTResult<void> PaperCRDTStore::setResolved(bool resolved, const QString& commentID)
{
    const auto entry = commentEntry(m_doc, commentID);
    if (!entry)
        return {};
    if (auto put = m_doc.put(*entry, "resolved", resolved); !put)
        return failure(put);
    return {};
}

PaperCRDTResult<void> PaperCRDTStore::addReply(
    const QString& commentID, const QString& author, const QString& authorID, const QString& body, Date createdAt)
{
    const auto entry = commentEntry(m_doc, commentID);
    if (!entry)
        return {};
    auto scope = m_doc.beginChange();
    std::optional<crdt::ObjId> list = objectOf(m_doc.get(*entry, "replies"), crdt::ObjType::List);
    if (!list) {
        auto made = m_doc.putObject(*entry, "replies", crdt::ObjType::List);
        if (!made)
            return failure(made);
        list = *made;
    }
    const auto length = m_doc.length(*list);
    if (!length)
        return failure(length);
    auto reply = m_doc.insertObject(*list, *length, crdt::ObjType::Map);
    if (!reply)
        return failure(reply);
    const std::pair<std::string_view, crdt::ScalarValue> fields[] = {
        {"id", commentUtf8(newID())},
        {"author", commentUtf8(author)},
        {"authorID", commentUtf8(authorID)},
        {"body", commentUtf8(body)},
        {"createdAt", timestamp(createdAt)},
    };
    for (const auto& [key, value] : fields) {
        if (auto put = m_doc.put(*reply, key, value); !put)
            return failure(put);
    }
    return {};
}

PaperCRDTResult<void> PaperCRDTStore::deleteComment(const QString& commentID)
{
    const auto map = objectOf(m_doc.get(crdt::root, commentsRootKey), crdt::ObjType::Map);
    if (!map)
        return {};
    auto deleted = m_doc.deleteKey(*map, commentUtf8(commentID));
    if (!deleted)
        return failure(deleted);
    return {};
}

PaperCRDTResult<QHash<QString, ScalarRange>> PaperCRDTStore::anchorRanges()
{
    std::vector<crdt::ChangeHash> heads = m_doc.heads();
    if (m_anchorRangesCache && m_anchorRangesCache->first == heads)
        return m_anchorRangesCache->second;
    const auto marks = m_doc.marks(m_textObject);
    if (!marks)
        return failure(marks);
    QHash<QString, ScalarRange> ranges;
    for (const crdt::MarkSpan& span : *marks) {
        const auto* id = std::get_if<std::string>(&span.value);
        if (span.name == commentMark && id && span.start < span.end)
            ranges.insert(QString::fromStdString(*id), ScalarRange{span.start, span.end});
    }
    m_anchorRangesCache.emplace(std::move(heads), ranges);
    return ranges;
}

PaperCRDTResult<void> PaperCRDTStore::reanchorComments()
{
    const auto map = objectOf(m_doc.get(crdt::root, commentsRootKey), crdt::ObjType::Map);
    if (!map)
        return {};
    const auto entries = m_doc.entries(*map);
    if (!entries || entries->empty())
        return {};
    const auto text = m_doc.text(m_textObject);
    const std::u32string scalars = text ? decodeScalars(*text) : std::u32string();
    const auto ranges = anchorRanges();
    if (!ranges)
        return std::unexpected(ranges.error());

    // One change for the whole pass, however many anchors move.
    auto scope = m_doc.beginChange({.message = "reanchor comments", .time = std::nullopt});
    for (const crdt::MapEntry& entry : *entries) {
        const auto* object = std::get_if<crdt::ObjectRef>(&entry.value);
        if (!object || object->type != crdt::ObjType::Map)
            continue;
        const QString id = QString::fromStdString(entry.key);
        const QString quote = readString(m_doc, object->id, "quote");
        const std::optional<ScalarRange> old = ranges->contains(id) ? std::optional(ranges->value(id)) : std::nullopt;
        const QString current = old ? anchors::scalarText(scalars, *old) : QString();
        if (current == quote)
            continue;

        if (const auto found = anchors::uniqueQuoteRange(quote, scalars)) {
            if (old) {
                if (auto cleared = setCommentMark(*old, std::nullopt); !cleared)
                    return cleared;
            }
            if (auto marked = setCommentMark(*found, id); !marked)
                return marked;
            continue;
        }
        if (!old)
            continue;

        const qsizetype quoteScalars = quote.toUcs4().size();
        if (quoteScalars > 0 && 3 * current.toUcs4().size() < quoteScalars) {
            if (auto cleared = setCommentMark(*old, std::nullopt); !cleared)
                return cleared;
            continue;
        }
        const ScalarRange widened = anchors::expandToWordBounds(*old, scalars);
        if (widened != *old) {
            if (auto cleared = setCommentMark(*old, std::nullopt); !cleared)
                return cleared;
            if (auto marked = setCommentMark(widened, id); !marked)
                return marked;
        }
        if (auto put = m_doc.put(object->id, "quote", commentUtf8(anchors::scalarText(scalars, widened))); !put)
            return failure(put);
    }
    return {};
}

HistoryFreeBlob PaperCRDTStore::historyFreeBlob(const QString& text, const QList<PaperComment>& comments)
{
    PaperCRDTStore store;
    {
        // Everything beyond the common base goes into one change.
        auto scope = store.m_doc.beginChange();
        (void)store.m_doc.updateText(store.m_textObject, commentUtf8(text));
        for (const PaperComment& comment : comments) {
            const auto id
                = store.addComment(comment.author, comment.authorID, comment.body, comment.createdAt, comment.quote);
            if (!id)
                continue;
            if (comment.range && !comment.range->isEmpty())
                (void)store.setCommentMark(*comment.range, *id);
            for (const PaperReply& reply : comment.replies)
                (void)store.addReply(*id, reply.author, reply.authorID, reply.body, reply.createdAt);
            if (comment.resolved)
                (void)store.setResolved(true, *id);
        }
    }
    return {store.saveFull(), store.localActorID()};
}

} // namespace lumivarka
