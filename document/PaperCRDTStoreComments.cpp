// Comments of PaperCRDTStore: the entries under "comments", their anchor marks
// and the reconciliation of anchors with the text.

#include "document/CommentAnchors.h"
#include "document/PaperCRDTStore.h"

#include "platform/Unicode.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The scalars of a text read from the CRDT, which keeps well-formed UTF-8: decoded in one
// pass, since a long paper's text is megabytes and each copy on the way costs as much again.
// Anything else is decoded as Qt does, each ill-formed sequence as U+FFFD.
std::u32string decodeScalars(const std::string& text)
{
    if (std::u32string scalars; crdt::appendScalars(text, scalars))
        return scalars;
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
    const auto found = anchorRanges(nullptr);
    if (!found)
        return std::unexpected(found.error());
    return (*found)->ranges;
}

PaperCRDTResult<const PaperCRDTStore::AnchorRanges*> PaperCRDTStore::anchorRanges(const std::vector<AnchorEntry>* known)
{
    std::vector<crdt::ChangeHash> heads = m_doc.heads();
    if (m_anchorRangesCache && m_anchorRangesCache->heads == heads)
        return &*m_anchorRangesCache;
    const auto marks = m_doc.marks(m_textObject);
    if (!marks)
        return failure(marks);
    // The comment marks as they show, by start: where two overlap, the later one.
    std::vector<std::pair<QString, ScalarRange>> spans;
    for (const crdt::MarkSpan& span : *marks) {
        const auto* id = std::get_if<std::string>(&span.value);
        if (span.name == commentMark && id && span.start < span.end)
            spans.emplace_back(QString::fromStdString(*id), ScalarRange{span.start, span.end});
    }
    AnchorRanges found{std::move(heads), {}, {}};
    for (const auto& [id, range] : spans)
        found.ranges.insert(id, range);
    const bool abutting = std::ranges::adjacent_find(spans, [](const auto& a, const auto& b) {
        return a.second.end == b.second.start;
    }) != spans.end();
    if (abutting)
        joinOverlappedAnchors(spans, found);
    shareHiddenAnchors(found, known);
    m_anchorRangesCache.emplace(std::move(found));
    return &*m_anchorRangesCache;
}

void PaperCRDTStore::joinOverlappedAnchors(
    const std::vector<std::pair<QString, ScalarRange>>& spans, AnchorRanges& found)
{
    // A comment whose passage another comment's overlaps shows only where the later mark does
    // not: in parts, or cut short. Its passage is where its parts, with what other comments'
    // marks cover around and between them, read as its quote; that is its anchor, as it was
    // marked, and nothing is marked anew. Where they no longer do, an edit changed the
    // passage: its anchor is what the edit made of the quote around its parts, or else its
    // last part (see anchors::overlappedPassage()).
    struct Parts {
        std::size_t first = 0; // its first part in the covered stretch of its last part
        std::size_t last = 0;
    };
    // The stretch that comment marks cover without a break, of each part (by its first part),
    // and where each such stretch ends.
    std::vector<std::size_t> stretch(spans.size(), 0);
    std::vector<std::size_t> stretchEnds(spans.size(), 0);
    QHash<QString, Parts> parts;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        stretch[k] = k > 0 && spans[k - 1].second.end == spans[k].second.start ? stretch[k - 1] : k;
        stretchEnds[stretch[k]] = spans[k].second.end;
        const auto seen = parts.find(spans[k].first);
        if (seen == parts.end())
            parts.insert(spans[k].first, Parts{k, k});
        else
            *seen = Parts{stretch[seen->last] == stretch[k] ? seen->first : k, k};
    }
    // The comments that may have a passage other than their last part, each with its quote.
    struct Sought {
        QString id;
        anchors::OverlappedMark mark;
        std::u32string quote;
        ScalarRange reach;
    };
    std::vector<Sought> sought;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        const std::size_t last = part->last;
        const anchors::OverlappedMark mark{spans[part->first].second.start, spans[last].second.start,
            spans[last].second.end, spans[stretch[last]].second.start, stretchEnds[stretch[last]]};
        if (mark.stretchStart == mark.lastStart && mark.stretchEnd == mark.end)
            continue; // alone, as a comment without overlaps is
        const auto entry = commentEntry(m_doc, part.key());
        if (!entry)
            continue;
        const QList<uint> quote = readString(m_doc, *entry, "quote").toUcs4();
        if (!anchors::overlappedPassageSought(mark, std::size_t(quote.size())))
            continue;
        sought.push_back({part.key(), mark, std::u32string(quote.begin(), quote.end()),
            anchors::overlappedPassageReach(mark, std::size_t(quote.size()))});
    }
    // Only the text around those comments is read, once where their reaches meet.
    std::ranges::sort(sought, {}, [](const Sought& comment) { return comment.reach.start; });
    for (std::size_t k = 0; k < sought.size();) {
        ScalarRange read = sought[k].reach;
        std::size_t next = k + 1;
        for (; next < sought.size() && sought[next].reach.start <= read.end; ++next)
            read.end = std::max(read.end, sought[next].reach.end);
        const auto text = m_doc.textRange(m_textObject, read.start, read.end);
        const std::u32string scalars = text ? decodeScalars(*text) : std::u32string();
        for (; k < next; ++k) {
            const Sought& comment = sought[k];
            if (const auto passage = anchors::overlappedPassage(scalars, read.start, comment.quote, comment.mark)) {
                found.ranges.insert(comment.id, *passage);
                found.overOthers.insert(comment.id);
            }
        }
    }
}

void PaperCRDTStore::shareHiddenAnchors(AnchorRanges& found, const std::vector<AnchorEntry>* known)
{
    // A comment marked over the very passage of a later one shows nowhere, and would be
    // marked anew over it by every pass, hiding the other, which the next pass marks anew...
    // It shares the anchor of the comments with its quote instead, where they are anchored
    // over one passage; those take the same way through each pass, so they keep sharing it.
    // Quotes as short as those never searched for are not taken as the same passage.
    if (found.ranges.isEmpty())
        return;
    struct Comment {
        QString id;
        QString quote;
    };
    std::vector<Comment> read;
    if (!known) {
        const auto map = objectOf(m_doc.get(crdt::root, commentsRootKey), crdt::ObjType::Map);
        const auto entries = map ? m_doc.entries(*map) : crdt::Result<std::vector<crdt::MapEntry>>();
        if (!map || !entries)
            return;
        for (const crdt::MapEntry& entry : *entries) {
            const auto* object = std::get_if<crdt::ObjectRef>(&entry.value);
            if (object && object->type == crdt::ObjType::Map)
                read.push_back({QString::fromStdString(entry.key), readString(m_doc, object->id, "quote")});
        }
    }
    const auto forEachComment = [&](const auto& visit) {
        if (known) {
            for (const AnchorEntry& entry : *known)
                visit(entry.id, entry.quote);
        } else {
            for (const Comment& comment : read)
                visit(comment.id, comment.quote);
        }
    };
    // One look each at which comments are anchored; the others with a quote long enough are
    // the hidden ones.
    constexpr auto searchable = qsizetype(anchors::minimumSearchableQuote);
    std::vector<std::pair<const QString*, ScalarRange>> anchoredQuotes;
    std::vector<std::pair<const QString*, const QString*>> hidden; // id, quote
    anchoredQuotes.reserve(known ? known->size() : read.size());
    forEachComment([&](const QString& id, const QString& quote) {
        if (quote.size() < searchable)
            return;
        if (const auto range = found.ranges.constFind(id); range != found.ranges.cend())
            anchoredQuotes.emplace_back(&quote, *range);
        else if (unicode::scalarCount(quote) >= searchable)
            hidden.emplace_back(&id, &quote);
    });
    if (hidden.empty())
        return;
    // The passage of the anchored comments with each quote of a hidden one; nothing where
    // they are anchored over more than one.
    QHash<QString, std::optional<ScalarRange>> passages;
    QList<qsizetype> lengths;
    for (const auto& [id, quote] : hidden) {
        passages.insert(*quote, std::nullopt);
        if (!lengths.contains(quote->size()))
            lengths.append(quote->size());
    }
    QSet<QString> several;
    for (const auto& [quote, range] : anchoredQuotes) {
        if (!lengths.contains(quote->size()))
            continue;
        const auto passage = passages.find(*quote);
        if (passage == passages.end())
            continue;
        if (!*passage)
            *passage = range;
        else if (**passage != range)
            several.insert(*quote);
    }
    for (const auto& [id, quote] : hidden) {
        const auto passage = passages.constFind(*quote);
        if (*passage && !several.contains(*quote)) {
            found.ranges.insert(*id, **passage);
            found.overOthers.insert(*id);
        }
    }
}

PaperCRDTResult<void> PaperCRDTStore::clearShownCommentMark(ScalarRange range, const QString& commentID)
{
    const auto marks = m_doc.marks(m_textObject);
    if (!marks)
        return failure(marks);
    const std::string id = commentUtf8(commentID);
    for (const crdt::MarkSpan& span : *marks) {
        const auto* value = std::get_if<std::string>(&span.value);
        const ScalarRange shown{std::max(span.start, range.start), std::min(span.end, range.end)};
        if (span.name == commentMark && value && *value == id && shown.start < shown.end) {
            if (auto cleared = setCommentMark(shown, std::nullopt); !cleared)
                return cleared;
        }
    }
    return {};
}

bool PaperCRDTStore::anchorsFollowHeads() const
{
    return m_anchorState && m_anchorState->heads == m_doc.heads();
}

PaperCRDTResult<void> PaperCRDTStore::reanchorComments()
{
    return reanchor(nullptr);
}

namespace {

// Whether an edit at `at` that removed `removed` scalars, or inserted some when `inserts`,
// changed scalars [start, end) of a text: removed one of them, or put something between two.
bool editTouches(std::size_t at, std::size_t removed, bool inserts, std::size_t start, std::size_t end)
{
    if (removed > 0)
        return at < end && at + removed > start;
    return inserts && start < at && at < end;
}

// Whether `range` of the text before `edits` reads the same after them, at `now`: no edit
// touched it and it moved by what the edits before it added or removed.
bool anchorFollows(ScalarRange range, const std::optional<ScalarRange>& now, const std::vector<crdt::TextEdit>& edits)
{
    if (!now)
        return false;
    std::ptrdiff_t shift = 0;
    for (const crdt::TextEdit& edit : edits) {
        if (editTouches(edit.position, edit.deleteCount, edit.insertCount > 0, range.start, range.end))
            return false;
        if (edit.position + edit.deleteCount <= range.start)
            shift += std::ptrdiff_t(edit.insertCount) - std::ptrdiff_t(edit.deleteCount);
    }
    return now->start == std::size_t(std::ptrdiff_t(range.start) + shift)
        && now->end == std::size_t(std::ptrdiff_t(range.end) + shift);
}

// Whether `quote` occurs in `window`, scalars of a text from `from` on, over what an edit
// at `at` changed (see editTouches).
bool occursOverEdit(std::u32string_view quote, const QList<char32_t>& window, std::size_t from, std::size_t at,
    std::size_t removed, bool inserts)
{
    const std::u32string_view scalars(window.constData(), std::size_t(window.size()));
    for (std::size_t found = scalars.find(quote); found != std::u32string_view::npos;
         found = scalars.find(quote, found + 1)) {
        if (editTouches(at, removed, inserts, from + found, from + found + quote.size()))
            return true;
    }
    return false;
}

} // namespace

std::vector<bool> PaperCRDTStore::quotesNearEdit(const std::vector<AnchorEntry>& entries, const AppliedEdit& edit)
{
    // A quote that occurred not once before the edit occurs once after it only when the edit
    // made or broke an occurrence: one that it touched, before or after. Only those are looked
    // for, in the stretches around the edits that such an occurrence can reach into.
    std::vector<bool> near(entries.size(), false);
    std::vector<std::pair<std::size_t, std::u32string>> quotes;
    std::size_t longest = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const AnchorEntry& entry = entries[k];
        if (!entry.settled || entry.range || std::size_t(entry.quoteScalars) < anchors::minimumSearchableQuote)
            continue;
        const QList<char32_t> quote = unicode::scalars(entry.quote);
        quotes.emplace_back(k, std::u32string(quote.begin(), quote.end()));
        longest = std::max(longest, quotes.back().second.size());
    }
    if (quotes.empty())
        return near;
    const std::size_t reach = longest - 1;
    for (const crdt::TextEdit& change : edit.edits) {
        const std::size_t oldFrom = change.position > reach ? change.position - reach : 0;
        const QList<char32_t> old
            = edit.scalarsBefore(qsizetype(oldFrom), qsizetype(change.position + change.deleteCount + reach));
        const std::size_t newFrom = change.insertStart > reach ? change.insertStart - reach : 0;
        const QList<char32_t> made
            = edit.scalarsAfter(qsizetype(newFrom), qsizetype(change.insertStart + change.insertCount + reach));
        for (const auto& [k, quote] : quotes) {
            if (near[k])
                continue;
            near[k] = occursOverEdit(quote, old, oldFrom, change.position, change.deleteCount, change.insertCount > 0)
                || occursOverEdit(quote, made, newFrom, change.insertStart, change.insertCount, change.deleteCount > 0);
        }
    }
    return near;
}

PaperCRDTResult<void> PaperCRDTStore::reanchor(const AppliedEdit* edit)
{
    // After an edit of the text alone, the comments and their quotes are the ones the last
    // pass read, and it found what each one needed: only what the edit touched is looked at
    // again. Whatever else happened, every comment is.
    std::optional<AnchorState> last = std::exchange(m_anchorState, std::nullopt);
    std::vector<AnchorEntry> entries;
    if (edit != nullptr && last) {
        entries = std::move(last->entries);
    } else {
        edit = nullptr;
        if (const auto map = objectOf(m_doc.get(crdt::root, commentsRootKey), crdt::ObjType::Map)) {
            const auto read = m_doc.entries(*map);
            if (!read)
                return {};
            for (const crdt::MapEntry& entry : *read) {
                const auto* object = std::get_if<crdt::ObjectRef>(&entry.value);
                if (!object || object->type != crdt::ObjType::Map)
                    continue;
                QString quote = readString(m_doc, object->id, "quote");
                const qsizetype quoteScalars = unicode::scalarCount(quote);
                entries.push_back(
                    {QString::fromStdString(entry.key), object->id, std::move(quote), quoteScalars, {}, false});
            }
        }
    }
    if (entries.empty()) {
        m_anchorState = AnchorState{m_doc.heads(), {}};
        return {};
    }
    const auto anchored = anchorRanges(&entries);
    if (!anchored)
        return std::unexpected(anchored.error());
    const QHash<QString, ScalarRange> ranges = (*anchored)->ranges;
    const QSet<QString> overOthers = (*anchored)->overOthers;
    const auto rangeIn = [](const QHash<QString, ScalarRange>& anchors, const QString& id) {
        const auto found = anchors.constFind(id);
        return found != anchors.cend() ? std::optional(*found) : std::nullopt;
    };

    // The comments a pass may change: all, or those the edit may have unsettled.
    std::vector<bool> open(entries.size(), true);
    if (edit != nullptr) {
        const std::vector<bool> near = quotesNearEdit(entries, *edit);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const AnchorEntry& entry = entries[k];
            const std::optional<ScalarRange> now = rangeIn(ranges, entry.id);
            const bool stays = entry.range ? anchorFollows(*entry.range, now, edit->edits) : !now && !near[k];
            open[k] = !entry.settled || !stays;
        }
    }
    if (std::ranges::find(open, true) == open.end()) {
        for (AnchorEntry& entry : entries)
            entry.range = rangeIn(ranges, entry.id);
        m_anchorState = AnchorState{m_doc.heads(), std::move(entries)};
        return {};
    }

    const auto text = m_doc.text(m_textObject);
    const std::u32string scalars = text ? decodeScalars(*text) : std::u32string();
    // Many unanchored comments (as a paper just opened may have) are searched for in one walk
    // over the text rather than one search each.
    constexpr std::size_t searchedTogether = 8;
    std::vector<std::u32string> unanchoredQuotes;
    std::vector<std::size_t> unanchoredQuote(entries.size(), std::size_t(-1));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (open[k] && !ranges.contains(entries[k].id)
            && std::size_t(entries[k].quoteScalars) >= anchors::minimumSearchableQuote) {
            const QList<uint> quote = entries[k].quote.toUcs4();
            unanchoredQuote[k] = unanchoredQuotes.size();
            unanchoredQuotes.emplace_back(quote.begin(), quote.end());
        }
    }
    const std::vector<std::optional<ScalarRange>> unanchoredFound = unanchoredQuotes.size() >= searchedTogether
        ? anchors::uniqueQuoteRanges(unanchoredQuotes, scalars)
        : std::vector<std::optional<ScalarRange>>();
    const auto uniqueQuoteRange = [&](std::size_t k) {
        return unanchoredQuote[k] < unanchoredFound.size() ? unanchoredFound[unanchoredQuote[k]]
                                                           : anchors::uniqueQuoteRange(entries[k].quote, scalars);
    };
    // Comments whose quote was searched for and not found once, and those the pass changed.
    std::vector<bool> notUnique(entries.size(), false);
    std::vector<bool> changed(entries.size(), false);
    {
        // One change for the whole pass, however many anchors move, begun with the first
        // move: a document read from a save goes through its history for an edit, which a
        // pass that moves nothing spares it.
        std::optional<crdt::ChangeScope> scope;
        const auto beginOnce = [&] {
            if (!scope)
                scope.emplace(m_doc.beginChange({.message = "reanchor comments", .time = std::nullopt}));
        };
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (!open[k])
                continue;
            const QString& id = entries[k].id;
            const QString& quote = entries[k].quote;
            const std::optional<ScalarRange> old = rangeIn(ranges, id);
            const QString current = old ? anchors::scalarText(scalars, *old) : QString();
            if (current == quote)
                continue;

            // An anchor over other comments' marks is cleared where this one's shows alone.
            const auto clearOld = [&] {
                return overOthers.contains(id) ? clearShownCommentMark(*old, id) : setCommentMark(*old, std::nullopt);
            };
            if (const auto unique = uniqueQuoteRange(k)) {
                changed[k] = true;
                beginOnce();
                if (old) {
                    if (auto cleared = clearOld(); !cleared)
                        return cleared;
                }
                if (auto marked = setCommentMark(*unique, id); !marked)
                    return marked;
                continue;
            }
            notUnique[k] = true;
            if (!old)
                continue;

            changed[k] = true;
            beginOnce();
            const qsizetype quoteScalars = entries[k].quoteScalars;
            if (quoteScalars > 0 && 3 * current.toUcs4().size() < quoteScalars) {
                if (auto cleared = clearOld(); !cleared)
                    return cleared;
                continue;
            }
            const ScalarRange widened = anchors::expandToWordBounds(*old, scalars);
            if (widened != *old) {
                if (auto cleared = clearOld(); !cleared)
                    return cleared;
                if (auto marked = setCommentMark(widened, id); !marked)
                    return marked;
            }
            if (auto put = m_doc.put(entries[k].object, "quote", commentUtf8(anchors::scalarText(scalars, widened)));
                !put)
                return failure(put);
        }
    }

    if (std::ranges::find(changed, true) == changed.end()) {
        // Nothing moved: what the pass looked at is settled, where it is now.
        for (std::size_t k = 0; k < entries.size(); ++k) {
            entries[k].range = rangeIn(ranges, entries[k].id);
            entries[k].settled = true;
        }
        m_anchorState = AnchorState{m_doc.heads(), std::move(entries)};
        return {};
    }
    // Anchors moved, which may have shifted those of others where they overlap: each is
    // settled when it reads as its quote, or has no anchor and a quote known not to occur
    // once in the text (which the pass left as it was).
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (changed[k]) {
            entries[k].quote = readString(m_doc, entries[k].object, "quote");
            entries[k].quoteScalars = unicode::scalarCount(entries[k].quote);
        }
    }
    const auto moved = anchorRanges(&entries);
    if (!moved)
        return {};
    for (std::size_t k = 0; k < entries.size(); ++k) {
        AnchorEntry& entry = entries[k];
        const bool keptNotUnique = notUnique[k] || (!open[k] && !entry.range);
        entry.range = rangeIn((*moved)->ranges, entry.id);
        if (entry.range)
            entry.settled = anchors::scalarText(scalars, *entry.range) == entry.quote;
        else
            entry.settled = std::size_t(entry.quoteScalars) < anchors::minimumSearchableQuote || keptNotUnique;
    }
    m_anchorState = AnchorState{m_doc.heads(), std::move(entries)};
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
