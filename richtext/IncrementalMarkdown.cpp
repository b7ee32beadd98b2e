#include "richtext/IncrementalMarkdown.h"

#include "platform/Unicode.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/ReadSource.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/internal/Writer.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using internal::WriterState;

// One paragraph's share of the Markdown: the blank line that joins it to
// the one before (if it writes any line) and its own lines. A dirty entry
// holds the share of the old paragraphs it replaced (all of it on the first
// of the new ones) and, on the first, the state the old ones were written
// with.
struct Entry {
    qsizetype utf16 = 0;
    qsizetype scalars = 0;
    WriterState before;
    bool dirty = false;
    // The read block (ReadSource id) the paragraph was written with, 0 for
    // none: a block's share is all on its first paragraph, so an edit of any
    // of them writes the block again whole.
    int group = 0;
};

bool isLowSurrogate(QChar c)
{
    return c.isLowSurrogate();
}

// An edit as the document told it, in paragraphs: [first, lastOld] of the
// paragraphs before it became [first, lastNew] of `count`.
struct Change {
    qsizetype first = 0;
    qsizetype lastOld = 0;
    qsizetype lastNew = 0;
    qsizetype count = 0;
    qsizetype characters = 0; // added less removed
};

// The record a whole write leaves.
struct Record {
    QString markdown;
    QList<Entry> entries;
    WriterState after;
    qsizetype characters = 0;
    bool valid = false;
};

// Writes the whole source; `blockCount` and `emptyLastBlock` say how the
// document the source was taken from ends.
Record writeRecord(
    const internal::WriterSource& source, qsizetype characters, qsizetype blockCount, bool emptyLastBlock)
{
    Record record;
    WriterState state;
    QList<internal::ParagraphMark> marks;
    internal::WrittenDocument written = internal::writeMarkdown(source, false, state, &marks);
    record.markdown = std::move(written.markdown);
    record.after = state;
    record.characters = characters;
    // An empty last paragraph (the only one of an empty document) is no
    // paragraph of the source: it writes nothing.
    if (marks.size() + 1 == blockCount && emptyLastBlock)
        marks.append(internal::ParagraphMark{record.markdown.size(), written.scalars, state});
    record.valid = marks.size() == blockCount;
    if (!record.valid)
        return record;
    record.entries.reserve(marks.size());
    const qsizetype totalScalars = written.scalars;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const bool last = i + 1 == marks.size();
        const qsizetype end16 = last ? record.markdown.size() : marks[i + 1].utf16;
        const qsizetype endScalar = last ? totalScalars : marks[i + 1].scalar;
        const int group = i < source.paragraphs.size() ? readsource::idOf(source.paragraphs[i].format) : 0;
        record.entries.append(
            Entry{end16 - marks[i].utf16, endScalar - marks[i].scalar, marks[i].before, false, group});
    }
    return record;
}

// Replaces [position, position + length) of the record's text with `inserted`. A text
// that others hold as well (the paper, the last write) is copied anyway, and one that
// must grow is moved: either way the new text gets just the room it needs, not the
// doubled room growing gives, which a long paper would keep for as long as it is open.
void spliceRecordText(QString& text, qsizetype position, qsizetype length, QStringView inserted)
{
    const qsizetype size = text.size() - length + inserted.size();
    if (text.isDetached() && size <= text.capacity()) {
        text.replace(position, length, inserted.data(), inserted.size());
        return;
    }
    QString spliced;
    spliced.reserve(size);
    spliced.append(QStringView(text).first(position));
    spliced.append(inserted);
    spliced.append(QStringView(text).sliced(position + length));
    text = std::move(spliced);
}

// The UTF-16 [from, from + length) of `text`, taken from it without a copy
// where the taken part is most of it, so that the room left over is
// little: a captured table's megabytes are then not copied again.
QString takeMiddle(QString&& text, qsizetype from, qsizetype length)
{
    if (!text.isDetached() || length < text.size() - text.size() / 8)
        return QStringView(text).sliced(from, length).toString();
    QString taken = std::move(text);
    taken.truncate(from + length);
    taken.remove(0, from);
    return taken;
}

// A text written in two parts, one after the other: a long one (a filled
// table) is not copied behind the short one written before it.
struct Joined {
    QStringView head;
    QStringView tail;

    qsizetype size() const { return head.size() + tail.size(); }
    QChar operator[](qsizetype i) const { return i < head.size() ? head[i] : tail[i - head.size()]; }
    bool operator==(QStringView text) const
    {
        return text.size() == size() && text.first(head.size()) == head && text.sliced(head.size()) == tail;
    }
    QString sliced(qsizetype from, qsizetype length) const
    {
        const qsizetype inHead = std::clamp<qsizetype>(head.size() - from, 0, length);
        QString text;
        text.reserve(length);
        text.append(head.sliced(std::min(from, head.size()), inHead));
        text.append(tail.sliced(std::max<qsizetype>(from - head.size(), 0), length - inHead));
        return text;
    }
};

// Appends the splice that takes `before` to `after` at `positionScalar`,
// trimmed to what differs; nothing when they are equal. Returns the
// splice's place in `before` as [prefix, before.size() - suffix). With
// `owner`, the text `after`'s last part is, the splice's text is taken from
// it where that spares a copy, leaving `owner` empty.
std::optional<std::pair<qsizetype, qsizetype>> appendTrimmedSplice(QStringView before, Joined after,
    qsizetype positionScalar, QList<TextSplice>& splices,
    std::optional<std::pair<qsizetype, qsizetype>> typed = std::nullopt, QString* owner = nullptr)
{
    // Checked first: a table filled again with the same rows is megabytes
    // equal, which this compares in large steps and the trimming below one
    // character at a time.
    if (after == before)
        return std::nullopt;
    const qsizetype common = std::min(before.size(), after.size());
    // The splice takes in what was typed (UTF-16 of `after`), where
    // trimming could also find it beside text equal to it.
    const qsizetype mostPrefix = typed ? std::clamp<qsizetype>(typed->first, 0, common) : common;
    const qsizetype mostSuffix = typed ? std::clamp<qsizetype>(after.size() - typed->second, 0, common) : common;
    qsizetype prefix = 0;
    while (prefix < mostPrefix && before[prefix] == after[prefix])
        ++prefix;
    if (prefix > 0 && prefix < before.size() && isLowSurrogate(before[prefix]))
        --prefix;
    qsizetype suffix = 0;
    while (suffix < std::min(common - prefix, mostSuffix)
        && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && isLowSurrogate(before[before.size() - suffix]))
        --suffix;
    const qsizetype prefixScalars = unicode::scalarCount(before.first(prefix));
    const qsizetype suffixScalars = unicode::scalarCount(before.last(suffix));
    TextSplice splice;
    splice.position = positionScalar + prefixScalars;
    splice.deleted = unicode::scalarCount(before) - prefixScalars - suffixScalars;
    const qsizetype length = after.size() - prefix - suffix;
    splice.inserted = owner != nullptr && owner->constData() == after.tail.data() && owner->size() == after.tail.size()
            && prefix >= after.head.size()
        ? takeMiddle(std::move(*owner), prefix - after.head.size(), length)
        : after.sliced(prefix, length);
    splices.append(std::move(splice));
    return std::pair{prefix, before.size() - suffix};
}

// A text as Unicode scalars, a lone surrogate counting as one, as the
// splices count them; text(from, to) is the UTF-16 of scalars [from, to).
class Scalars {
public:
    explicit Scalars(QStringView text)
        : m_text(text)
    {
        m_values.reserve(std::size_t(text.size()));
        m_offsets.reserve(std::size_t(text.size()) + 1);
        for (qsizetype i = 0; i < text.size();) {
            m_offsets.push_back(i);
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            m_values.push_back(pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode()));
            i += pair ? 2 : 1;
        }
        m_offsets.push_back(text.size());
    }
    qsizetype size() const { return qsizetype(m_values.size()); }
    char32_t operator[](qsizetype i) const { return m_values[std::size_t(i)]; }
    QStringView text(qsizetype from, qsizetype to) const
    {
        return m_text.sliced(m_offsets[std::size_t(from)], m_offsets[std::size_t(to)] - m_offsets[std::size_t(from)]);
    }

private:
    QStringView m_text;
    std::vector<char32_t> m_values;
    std::vector<qsizetype> m_offsets;
};

// The shortest edit from `a` to `b` as splices at `position` (scalars of
// the text they apply to, one after the other); false when it takes more
// than `maxEdits` characters inserted and deleted, with nothing appended.
bool appendShortestEdit(
    const Scalars& a, const Scalars& b, qsizetype position, qsizetype maxEdits, QList<TextSplice>& splices)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    const qsizetype limit = std::min(n + m, maxEdits);
    // v[k + limit]: the furthest x on diagonal k; one copy of the diagonals
    // -d..d kept per step d to walk the path back.
    std::vector<qsizetype> v(std::size_t(2 * limit + 3), 0);
    std::vector<std::vector<qsizetype>> trace;
    const auto at = [&](qsizetype k) -> qsizetype& { return v[std::size_t(k + limit + 1)]; };
    qsizetype found = -1;
    for (qsizetype d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (limit + 1 - d), v.begin() + (limit + 2 + d));
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            qsizetype y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    // Walks back from the end: each step d came from diagonal k -/+ 1.
    struct Hunk {
        qsizetype x0, x1, y0, y1;
    };
    QList<Hunk> hunks;
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = found; d > 0; --d) {
        const std::vector<qsizetype>& before = trace[std::size_t(d)]; // diagonals -d..d before step d
        const auto prior = [&](qsizetype k) { return before[std::size_t(k + d)]; };
        const qsizetype k = x - y;
        const bool down = k == -d || (k != d && prior(k - 1) < prior(k + 1));
        const qsizetype previousK = down ? k + 1 : k - 1;
        const qsizetype previousX = prior(previousK);
        const qsizetype previousY = previousX - previousK;
        // The snake back to the edit's end, then the edit itself.
        const qsizetype editX = down ? previousX : previousX + 1;
        const qsizetype editY = down ? previousY + 1 : previousY;
        if (!hunks.isEmpty() && hunks.constLast().x0 == editX && hunks.constLast().y0 == editY) {
            hunks.last().x0 = previousX;
            hunks.last().y0 = previousY;
        } else {
            hunks.append(Hunk{previousX, editX, previousY, editY});
        }
        x = previousX;
        y = previousY;
    }
    for (auto it = hunks.crbegin(); it != hunks.crend(); ++it) {
        TextSplice splice;
        splice.position = position + it->y0;
        splice.deleted = it->x1 - it->x0;
        splice.inserted = b.text(it->y0, it->y1).toString();
        splices.append(std::move(splice));
    }
    return true;
}

// `whole`, the splice appendTrimmedSplice() made of [changed) of `before`,
// as one splice per changed place where few characters differ.
void appendSplitSplice(
    QStringView before, std::pair<qsizetype, qsizetype> changed, const TextSplice& whole, QList<TextSplice>& splices)
{
    // Longer stretches, or more edits, are not worth their time.
    constexpr qsizetype longest = 1 << 15;
    constexpr qsizetype mostEdits = 256;
    const QStringView oldMiddle = before.sliced(changed.first, changed.second - changed.first);
    if (oldMiddle.size() <= longest && whole.inserted.size() <= longest
        && appendShortestEdit(Scalars(oldMiddle), Scalars(whole.inserted), whole.position, mostEdits, splices))
        return;
    splices.append(whole);
}

// Splices from `before` to `after` at `positionScalar`: where few characters
// differ, one per changed place; else one for all between the first and the
// last difference.
void appendDiffSplices(QStringView before, QStringView after, qsizetype positionScalar, QList<TextSplice>& splices)
{
    QList<TextSplice> trimmed;
    if (const auto changed = appendTrimmedSplice(before, Joined{{}, after}, positionScalar, trimmed))
        appendSplitSplice(before, *changed, trimmed.constFirst(), splices);
}

// The text cut after every blank line: the pieces joined are the text.
QList<QStringView> blankLineChunks(QStringView text)
{
    QList<QStringView> chunks;
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(u"\n\n"); at >= 0; at = text.indexOf(u"\n\n", at + 2)) {
        chunks.append(text.sliced(start, at + 2 - start));
        start = at + 2;
    }
    if (start < text.size())
        chunks.append(text.sliced(start));
    return chunks;
}

// Splices from `before` to `after`, found stretch by stretch between blank
// lines where both hold as many stretches in between; otherwise over all
// that differs. A replacement made all over a paper then leaves the text
// between the words it changed alone.
QList<TextSplice> stretchSplices(QStringView before, QStringView after)
{
    QList<TextSplice> splices;
    const QList<QStringView> old = blankLineChunks(before);
    const QList<QStringView> now = blankLineChunks(after);
    qsizetype head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < now.size() - head
        && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    qsizetype position = 0;
    for (qsizetype i = 0; i < head; ++i)
        position += unicode::scalarCount(now[i]);
    if (old.size() != now.size()) {
        const qsizetype from16 = std::accumulate(
            old.cbegin(), old.cbegin() + head, qsizetype(0), [](qsizetype n, QStringView c) { return n + c.size(); });
        qsizetype oldTail = 0;
        qsizetype newTail = 0;
        for (qsizetype i = 0; i < tail; ++i) {
            oldTail += old[old.size() - 1 - i].size();
            newTail += now[now.size() - 1 - i].size();
        }
        appendDiffSplices(before.sliced(from16, before.size() - from16 - oldTail),
            after.sliced(from16, after.size() - from16 - newTail), position, splices);
        return splices;
    }
    for (qsizetype i = head; i < old.size() - tail; ++i) {
        appendDiffSplices(old[i], now[i], position, splices);
        position += unicode::scalarCount(now[i]);
    }
    return splices;
}

} // namespace

class IncrementalMarkdown::Rewrite {
public:
    quint64 ticket = 0;
    internal::WriterSource source;
    qsizetype characters = 0;
    qsizetype blockCount = 0;
    bool emptyLastBlock = false;
    std::optional<QString> base;
    // The text the document was filled in from, read by runRewrite(), with
    // the copies of the block elements' records the writer reads instead.
    std::optional<StyledText> filledFrom;
    QHash<const TextAttachment*, std::shared_ptr<TextAttachment>> ownRecords;
    // Taken in steps: the paragraphs copied so far, and whether more remain.
    qsizetype copiedBlocks = 0;
    bool copying = false;
    // What runRewrite() leaves.
    Record record;
    QList<TextSplice> splices;
};

struct IncrementalMarkdown::State {
    QString markdown;
    QList<Entry> entries;
    WriterState after; // the state after the last paragraph
    // The document's length as the changes seen tell it: a change that was
    // not reported (a document without a layout reports none) shows here.
    qsizetype characters = 0;
    bool valid = false;
    // The entries edited since the last update lie in [dirtyLow, dirtyHigh].
    qsizetype dirtyLow = -1;
    qsizetype dirtyHigh = -1;
    // The one edit since the last update, as the document's range of what it
    // put in; none after two or more.
    std::optional<std::pair<qsizetype, qsizetype>> edited;
    int edits = 0;
    // The document's paragraphs as the changes seen tell it.
    qsizetype blockCount = 0;
    qsizetype paragraphsWritten = 0;
    // The rewrite under way, none at 0, and the edits noted since it began;
    // `logBroken` when one could not be told in paragraphs.
    quint64 rewriteTicket = 0;
    quint64 lastTicket = 0;
    QList<Change> log;
    bool logBroken = false;
    // The rewrite under way is still being copied in steps.
    bool copyingInSteps = false;

    void apply(const Change& change);
    void take(Record record)
    {
        markdown = std::move(record.markdown);
        entries = std::move(record.entries);
        after = record.after;
        characters = record.characters;
        valid = record.valid;
        blockCount = entries.size();
        clearDirty();
    }

    void clearDirty()
    {
        dirtyLow = -1;
        dirtyHigh = -1;
        edited.reset();
        edits = 0;
    }
    // Writes paragraphs `first` to `last` carrying `state` in; their share
    // of the Markdown, and in `shares` each one's part of it. With `place`,
    // the document's range [first, second) inside those paragraphs, given
    // back as the UTF-16 range of the Markdown written for it.
    QString write(const QTextDocument& document, qsizetype first, qsizetype last, WriterState& state,
        QList<Entry>& shares, std::pair<qsizetype, qsizetype>* place = nullptr) const;
};

QString IncrementalMarkdown::State::write(const QTextDocument& document, qsizetype first, qsizetype last,
    WriterState& state, QList<Entry>& shares, std::pair<qsizetype, qsizetype>* place) const
{
    const QTextBlock from = document.findBlockByNumber(int(first));
    const QTextBlock to = document.findBlockByNumber(int(last));
    // With its terminator, the paragraph's text ends its own last line as
    // the whole text does; the source drops the document's final separator.
    const internal::WriterSource source
        = internal::WriterSource::fromDocument(document, from.position(), to.position() + to.length());
    internal::WriteOptions options;
    options.leadingSeparator = first > 0 && !source.text.isEmpty();
    QList<internal::ParagraphMark> marks;
    internal::WrittenDocument done = internal::writeMarkdown(source, place != nullptr, state, &marks, options);
    QString written = std::move(done.markdown);
    if (place != nullptr) {
        // The map counts the separator the writer put in front.
        const auto utf16 = [&](qsizetype attributed) {
            const qsizetype scalars = done.offsetMap.markdownScalarOffset(attributed - from.position());
            qsizetype at = 0;
            for (qsizetype n = 0; n < scalars && at < written.size(); ++n)
                at += written[at].isHighSurrogate() && at + 1 < written.size() ? 2 : 1;
            return at;
        };
        *place = {utf16(place->first), utf16(place->second)};
    }
    shares.clear();
    const qsizetype count = last - first + 1;
    const qsizetype totalScalars = done.scalars;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype start16 = k < marks.size() ? marks[k].utf16 : written.size();
        const qsizetype startScalar = k < marks.size() ? marks[k].scalar : totalScalars;
        const qsizetype end16 = k + 1 < marks.size() ? marks[k + 1].utf16 : written.size();
        const qsizetype endScalar = k + 1 < marks.size() ? marks[k + 1].scalar : totalScalars;
        shares.append(Entry{std::max<qsizetype>(end16 - start16, 0), std::max<qsizetype>(endScalar - startScalar, 0),
            k < marks.size() ? marks[k].before : state, false,
            k < source.paragraphs.size() ? readsource::idOf(source.paragraphs[k].format) : 0});
    }
    return written;
}

namespace {

// The last paragraph of the read block paragraph `index` opens or belongs
// to (ReadSource), `index` itself for a paragraph of none.
qsizetype readBlockEnd(const QTextDocument& document, qsizetype index)
{
    QTextBlock block = document.findBlockByNumber(int(index));
    const int id = readsource::idOf(block.blockFormat());
    if (id == 0)
        return index;
    for (block = block.next(); block.isValid() && readsource::idOf(block.blockFormat()) == id; block = block.next())
        ++index;
    return index;
}

// The first paragraph of the read block paragraph `index` belongs to.
qsizetype readBlockStart(const QTextDocument& document, qsizetype index)
{
    QTextBlock block = document.findBlockByNumber(int(index));
    const int id = readsource::idOf(block.blockFormat());
    if (id == 0)
        return index;
    for (block = block.previous(); block.isValid() && readsource::idOf(block.blockFormat()) == id;
         block = block.previous())
        --index;
    return index;
}

} // namespace

IncrementalMarkdown::IncrementalMarkdown()
    : m_state(std::make_unique<State>())
{
}

IncrementalMarkdown::~IncrementalMarkdown() = default;

const QString& IncrementalMarkdown::rebuild(const QTextDocument& document)
{
    State& s = *m_state;
    dropRewrite();
    const internal::WriterSource source
        = internal::WriterSource::fromDocument(document, 0, std::max(document.characterCount() - 1, 0));
    s.take(writeRecord(source, document.characterCount(), document.blockCount(), document.lastBlock().length() == 1));
    // Written piece by piece, the text has room for up to as much again; the paper keeps
    // it for as long as it is open.
    s.markdown.squeeze();
    s.paragraphsWritten += document.blockCount();
    return s.markdown;
}

void IncrementalMarkdown::invalidate()
{
    dropRewrite();
    invalidateRecord();
}

void IncrementalMarkdown::invalidateRecord()
{
    m_state->valid = false;
    // Nothing is written from a dropped record: its text and paragraphs go.
    m_state->markdown = QString();
    m_state->entries = QList<Entry>();
    m_state->clearDirty();
}

bool IncrementalMarkdown::isValid() const
{
    return m_state->valid;
}

bool IncrementalMarkdown::hasChanges() const
{
    return m_state->dirtyLow >= 0;
}

const QString& IncrementalMarkdown::markdown() const
{
    return m_state->markdown;
}

bool IncrementalMarkdown::shareMarkdown(const QString& markdown)
{
    State& s = *m_state;
    if (!s.valid || s.markdown.constData() == markdown.constData() || s.markdown != markdown)
        return s.valid && s.markdown.constData() == markdown.constData();
    s.markdown = markdown;
    return true;
}

void IncrementalMarkdown::noteChange(const QTextDocument& document, int position, int removed, int added)
{
    State& s = *m_state;
    // A copy taken in steps is of one text: an edit between two steps
    // leaves nothing it could be.
    if (s.copyingInSteps)
        dropRewrite();
    const bool rewriting = s.rewriteTicket != 0 && !s.logBroken;
    if (!s.valid && !rewriting)
        return;
    const qsizetype oldCount = s.blockCount;
    const qsizetype newCount = document.blockCount();
    const qsizetype delta = newCount - oldCount;
    s.blockCount = newCount;
    const int lastPosition = std::max(document.characterCount() - 1, 0);
    const QTextBlock firstBlock = document.findBlock(std::clamp(position, 0, lastPosition));
    const QTextBlock lastBlock = document.findBlock(
        std::clamp(qsizetype(position) + std::max(added, 0), qsizetype(0), qsizetype(lastPosition)));
    const qsizetype first = firstBlock.blockNumber();
    const qsizetype lastNew = lastBlock.blockNumber();
    const qsizetype lastOld = lastNew - delta;
    // A report that does not add up (more paragraphs gone than the change
    // could hold) leaves nothing to trust.
    if (!firstBlock.isValid() || !lastBlock.isValid() || removed < 0 || added < 0 || first > lastNew || first > lastOld
        || lastOld >= oldCount) {
        s.logBroken = true;
        invalidateRecord();
        return;
    }
    const Change change{first, lastOld, lastNew, newCount, qsizetype(added) - removed};
    if (rewriting)
        s.log.append(change);
    if (s.valid) {
        s.apply(change);
        if (s.valid && ++s.edits == 1)
            s.edited = std::pair<qsizetype, qsizetype>{position, qsizetype(position) + added};
        else
            s.edited.reset();
    }
}

void IncrementalMarkdown::State::apply(const Change& change)
{
    State& s = *this;
    auto [first, lastOld, lastNew, newCount, characterDelta] = change;
    const qsizetype oldCount = s.entries.size();
    // Paragraphs of a read block the edit touched are written again with
    // the whole block, whose Markdown the first of them holds.
    if (lastOld < oldCount) {
        // The block that ended the text wrote what followed it there; when
        // the end changes, whether it still ends the text may too.
        if (lastOld + 1 == oldCount && first > 0)
            --first;
        while (first > 0 && s.entries[first].group != 0 && s.entries[first - 1].group == s.entries[first].group)
            --first;
        while (lastOld + 1 < oldCount && s.entries[lastOld].group != 0
            && s.entries[lastOld + 1].group == s.entries[lastOld].group) {
            ++lastOld;
            ++lastNew;
        }
    }
    const qsizetype delta = newCount - oldCount;
    s.characters += characterDelta;
    if (lastOld >= oldCount) {
        s.valid = false;
        s.markdown = QString();
        s.entries = QList<Entry>();
        s.clearDirty();
        return;
    }
    Entry replaced{0, 0, s.entries[first].before, true};
    for (qsizetype i = first; i <= lastOld; ++i) {
        replaced.utf16 += s.entries[i].utf16;
        replaced.scalars += s.entries[i].scalars;
    }
    const qsizetype replacedCount = lastOld - first + 1;
    const qsizetype newEntries = lastNew - first + 1;
    if (newEntries > replacedCount)
        s.entries.insert(lastOld + 1, newEntries - replacedCount, Entry{0, 0, {}, true});
    else if (newEntries < replacedCount)
        s.entries.remove(first + newEntries, replacedCount - newEntries);
    s.entries[first] = replaced;
    for (qsizetype i = first + 1; i <= lastNew; ++i)
        s.entries[i] = Entry{0, 0, {}, true};

    if (s.dirtyLow < 0) {
        s.dirtyLow = first;
        s.dirtyHigh = lastNew;
        return;
    }
    // Earlier marks after the change moved with the paragraphs after it.
    if (s.dirtyLow > lastOld)
        s.dirtyLow += delta;
    if (s.dirtyHigh > lastOld)
        s.dirtyHigh += delta;
    s.dirtyLow = std::clamp<qsizetype>(std::min(s.dirtyLow, first), 0, newCount - 1);
    s.dirtyHigh = std::clamp<qsizetype>(std::max(s.dirtyHigh, lastNew), 0, newCount - 1);
}

std::optional<QList<TextSplice>> IncrementalMarkdown::update(const QTextDocument& document)
{
    State& s = *m_state;
    if (!s.valid)
        return std::nullopt;
    QList<TextSplice> splices;
    const qsizetype count = s.entries.size();
    if (count != document.blockCount() || s.characters != document.characterCount()) {
        invalidateRecord();
        return std::nullopt;
    }
    if (s.dirtyLow < 0)
        return splices;
    // A read block is written whole: an edit inside one starts at its first
    // paragraph.
    const qsizetype groupStart = readBlockStart(document, s.dirtyLow);
    for (qsizetype k = groupStart; k < s.dirtyLow; ++k)
        s.entries[k].dirty = true;
    s.dirtyLow = groupStart;
    qsizetype position16 = 0;
    qsizetype positionScalar = 0;
    for (qsizetype i = 0; i < s.dirtyLow; ++i) {
        position16 += s.entries[i].utf16;
        positionScalar += s.entries[i].scalars;
    }
    qsizetype i = s.dirtyLow;
    WriterState state = s.entries[i].before;
    QList<Entry> shares;
    while (i < count) {
        const Entry& entry = s.entries[i];
        if (!entry.dirty && entry.before == state) {
            // Unchanged, and so is everything after it up to the next edit.
            if (i > s.dirtyHigh)
                break;
            position16 += entry.utf16;
            positionScalar += entry.scalars;
            state = i + 1 < count ? s.entries[i + 1].before : s.after;
            ++i;
            continue;
        }
        // A stretch of paragraphs to write again: the edited ones and those
        // whose carried state changed, each read block whole.
        qsizetype old16 = 0;
        qsizetype newScalars = 0;
        // What is written, in two parts: a share longer than all written
        // before it (a filled table) is kept apart, not copied behind it.
        QString head;
        QString written;
        // Where the one edit's text is in what is written: of two equal
        // blanks side by side, the one typed is the one handed on as new.
        std::optional<std::pair<qsizetype, qsizetype>> typed;
        // Whether a block written as it was read is written anew: its
        // Markdown may change in several places at once.
        bool fromSource = false;
        while (i < count && (s.entries[i].dirty || s.entries[i].before != state)) {
            const qsizetype last = std::min(readBlockEnd(document, i), count - 1);
            for (qsizetype k = i; k <= last; ++k)
                old16 += s.entries[k].utf16;
            fromSource = fromSource || readsource::idOf(document.findBlockByNumber(int(i)).blockFormat()) != 0;
            std::pair<qsizetype, qsizetype> place;
            bool placed = false;
            if (s.edited) {
                const QTextBlock from = document.findBlockByNumber(int(i));
                const QTextBlock to = document.findBlockByNumber(int(last));
                placed = from.isValid() && to.isValid() && s.edited->first >= from.position()
                    && s.edited->second < to.position() + to.length();
                place = *s.edited;
            }
            QString share = s.write(document, i, last, state, shares, placed ? &place : nullptr);
            const qsizetype at = head.size() + written.size();
            if (placed)
                typed = std::pair{at + place.first, at + place.second};
            s.paragraphsWritten += last - i + 1;
            for (qsizetype k = i; k <= last; ++k) {
                s.entries[k] = shares[k - i];
                newScalars += shares[k - i].scalars;
            }
            if (head.isEmpty() && !written.isEmpty() && share.size() > written.size()) {
                head = std::exchange(written, std::move(share));
            } else {
                written += share;
            }
            i = last + 1;
        }
        if (position16 + old16 > s.markdown.size()) {
            invalidateRecord();
            return std::nullopt;
        }
        // Only what differs is handed on: a word typed into a long paragraph
        // is a splice of that word.
        const QStringView before = QStringView(s.markdown).mid(position16, old16);
        const qsizetype written16 = head.size() + written.size();
        QList<TextSplice> trimmed;
        if (const auto changed
            = appendTrimmedSplice(before, Joined{head, written}, positionScalar, trimmed, typed, &written)) {
            // A block leaving the form it was read in changes apart from
            // what was typed too (its blank lines, escapes, markers): each
            // place is a splice of its own, so that no unchanged word is
            // taken out and put in again, which a copy merging the same
            // change made elsewhere would then hold twice.
            const TextSplice& whole = trimmed.constFirst();
            if (fromSource)
                appendSplitSplice(before, *changed, whole, splices);
            else
                splices.append(whole);
            spliceRecordText(s.markdown, position16 + changed->first, changed->second - changed->first, whole.inserted);
        }
        position16 += written16;
        positionScalar += newScalars;
    }
    if (i >= count)
        s.after = state;
    s.clearDirty();
    return splices;
}

qsizetype IncrementalMarkdown::paragraphsWritten() const
{
    return m_state->paragraphsWritten;
}

qsizetype IncrementalMarkdown::changedCharacters(const QTextDocument& document) const
{
    const State& s = *m_state;
    if (s.dirtyLow < 0)
        return 0;
    const QTextBlock first = document.findBlockByNumber(int(s.dirtyLow));
    const QTextBlock last = document.findBlockByNumber(int(s.dirtyHigh));
    if (!first.isValid() || !last.isValid())
        return document.characterCount();
    return last.position() + last.length() - first.position();
}

namespace {

// Replaces a shared attachment record with a copy of its own.
template <class Attachment>
void copyOwnRecord(std::shared_ptr<TextAttachment>& attachment)
{
    if (const auto* record = dynamic_cast<const Attachment*>(attachment.get()))
        attachment = std::make_shared<Attachment>(*record);
}

// The writer reads a block element's own record; the main thread may change
// it while the copy is written. A chip's record is only asked its type.
void copyOwnRecord(std::shared_ptr<TextAttachment>& attachment)
{
    switch (attachment->kind()) {
    case AttachmentKind::figure:
        copyOwnRecord<FigureTextAttachment>(attachment);
        break;
    case AttachmentKind::table:
        copyOwnRecord<TableTextAttachment>(attachment);
        break;
    case AttachmentKind::codeBlock:
        copyOwnRecord<CodeBlockTextAttachment>(attachment);
        break;
    case AttachmentKind::abstract:
        copyOwnRecord<AbstractTextAttachment>(attachment);
        break;
    default:
        break;
    }
}

void copyOwnRecords(internal::WriterSource& source)
{
    for (internal::WriterRun& run : source.runs) {
        if (run.attachment != nullptr)
            copyOwnRecord(run.attachment);
    }
}

} // namespace

std::shared_ptr<IncrementalMarkdown::Rewrite> IncrementalMarkdown::newRewrite(
    const QTextDocument& document, bool inSteps)
{
    State& s = *m_state;
    auto rewrite = std::make_shared<Rewrite>();
    rewrite->ticket = ++s.lastTicket;
    rewrite->copying = inSteps;
    rewrite->characters = document.characterCount();
    rewrite->blockCount = document.blockCount();
    rewrite->emptyLastBlock = document.lastBlock().length() == 1;
    s.rewriteTicket = rewrite->ticket;
    s.log.clear();
    s.logBroken = false;
    s.copyingInSteps = inSteps;
    if (!s.valid)
        s.blockCount = rewrite->blockCount;
    return rewrite;
}

std::shared_ptr<IncrementalMarkdown::Rewrite> IncrementalMarkdown::beginRewrite(
    const QTextDocument& document, const std::optional<QString>& base)
{
    std::shared_ptr<Rewrite> rewrite = newRewrite(document, false);
    rewrite->source = internal::WriterSource::fromDocument(document, 0, std::max(document.characterCount() - 1, 0));
    copyOwnRecords(rewrite->source);
    rewrite->base = base;
    return rewrite;
}

std::shared_ptr<IncrementalMarkdown::Rewrite> IncrementalMarkdown::beginRewriteOfFilled(
    const QTextDocument& document, const StyledText& filledFrom)
{
    std::shared_ptr<Rewrite> rewrite = newRewrite(document, false);
    for (const StyledRun& run : filledFrom.runs()) {
        if (run.attachment == nullptr || rewrite->ownRecords.contains(run.attachment.get()))
            continue;
        std::shared_ptr<TextAttachment> own = run.attachment;
        copyOwnRecord(own);
        if (own != run.attachment)
            rewrite->ownRecords.insert(run.attachment.get(), std::move(own));
    }
    rewrite->filledFrom = filledFrom;
    return rewrite;
}

std::shared_ptr<IncrementalMarkdown::Rewrite> IncrementalMarkdown::beginRewriteInSteps(const QTextDocument& document)
{
    return newRewrite(document, true);
}

bool IncrementalMarkdown::copyRewriteStep(const QTextDocument& document, Rewrite& rewrite, qsizetype paragraphs)
{
    State& s = *m_state;
    if (rewrite.ticket != s.rewriteTicket || !rewrite.copying)
        return false;
    const qsizetype count = document.blockCount();
    const qsizetype first = rewrite.copiedBlocks;
    qsizetype last = std::min(first + std::max<qsizetype>(paragraphs, 1), count) - 1;
    // An empty paragraph that ends a stretch would be copied as none (as
    // the document's own last one is): it goes with the next one.
    const QTextBlock from = document.findBlockByNumber(int(first));
    QTextBlock to = document.findBlockByNumber(int(last));
    for (; last + 1 < count && to.length() == 1; ++last)
        to = to.next();
    // Up to the last paragraph's terminator, which the next stretch's text
    // does not begin with: the stretches joined by one are the whole copy.
    internal::WriterSource stretch
        = internal::WriterSource::fromDocument(document, from.position(), to.position() + to.length() - 1);
    copyOwnRecords(stretch);
    internal::WriterSource& source = rewrite.source;
    if (first > 0)
        source.text += u'\n';
    const qsizetype base = source.text.size();
    source.text += stretch.text;
    for (internal::WriterRun& run : stretch.runs) {
        run.start += base;
        source.runs.append(std::move(run));
    }
    for (internal::WriterParagraph& paragraph : stretch.paragraphs) {
        paragraph.start += base;
        paragraph.end += base;
        source.paragraphs.append(std::move(paragraph));
    }
    source.reachesEnd = stretch.reachesEnd;
    rewrite.copiedBlocks = last + 1;
    if (rewrite.copiedBlocks < count)
        return false;
    rewrite.copying = false;
    s.copyingInSteps = false;
    return true;
}

bool IncrementalMarkdown::isCopying(const Rewrite& rewrite)
{
    return rewrite.copying;
}

bool IncrementalMarkdown::isRewriting() const
{
    return m_state->rewriteTicket != 0;
}

void IncrementalMarkdown::dropRewrite()
{
    m_state->rewriteTicket = 0;
    m_state->copyingInSteps = false;
    m_state->log.clear();
    m_state->logBroken = false;
}

void IncrementalMarkdown::runRewrite(Rewrite& rewrite)
{
    if (rewrite.copying)
        return;
    if (rewrite.filledFrom.has_value()) {
        rewrite.source = internal::WriterSource::fromFilledText(*rewrite.filledFrom);
        for (internal::WriterRun& run : rewrite.source.runs) {
            if (run.attachment == nullptr)
                continue;
            const auto own = rewrite.ownRecords.constFind(run.attachment.get());
            if (own != rewrite.ownRecords.cend())
                run.attachment = *own;
        }
        rewrite.filledFrom.reset();
        rewrite.ownRecords.clear();
    }
    rewrite.record = writeRecord(rewrite.source, rewrite.characters, rewrite.blockCount, rewrite.emptyLastBlock);
    // The copy is not needed again; its formats go with it.
    rewrite.source = {};
    if (rewrite.base.has_value()) {
        rewrite.splices = stretchSplices(*rewrite.base, rewrite.record.markdown);
        // An edit's text is handed on and kept, like a whole write's on the main thread. A
        // loaded text's record gives way to the loaded text, and a check's is dropped.
        rewrite.record.markdown.squeeze();
    }
}

const QString& IncrementalMarkdown::rewrittenMarkdown(const Rewrite& rewrite)
{
    return rewrite.record.markdown;
}

const QList<TextSplice>& IncrementalMarkdown::rewriteSplices(const Rewrite& rewrite)
{
    return rewrite.splices;
}

bool IncrementalMarkdown::adoptRewrite(const Rewrite& rewrite)
{
    State& s = *m_state;
    if (rewrite.ticket != s.rewriteTicket || s.logBroken || !rewrite.record.valid) {
        if (rewrite.ticket == s.rewriteTicket)
            dropRewrite();
        return false;
    }
    const QList<Change> log = std::exchange(s.log, {});
    dropRewrite();
    s.take(rewrite.record);
    for (const Change& change : log) {
        s.apply(change);
        if (!s.valid)
            return false;
    }
    s.blockCount = s.entries.size();
    return true;
}

} // namespace lumivarka
