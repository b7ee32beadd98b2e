#include "richtext/IncrementalMarkdown.h"

#include "platform/Unicode.h"
#include "richtext/internal/Writer.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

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
};

bool isLowSurrogate(QChar c)
{
    return c.isLowSurrogate();
}

} // namespace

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

    void clearDirty()
    {
        dirtyLow = -1;
        dirtyHigh = -1;
    }
    // Writes paragraph `index` carrying `state` in; its share of the Markdown.
    QString write(const QTextDocument& document, qsizetype index, WriterState& state) const;
};

QString IncrementalMarkdown::State::write(const QTextDocument& document, qsizetype index, WriterState& state) const
{
    const QTextBlock block = document.findBlockByNumber(int(index));
    // With its terminator, the paragraph's text ends its own last line as
    // the whole text does; the source drops the document's final separator.
    const internal::WriterSource source
        = internal::WriterSource::fromDocument(document, block.position(), block.position() + block.length());
    QString written = internal::writeMarkdown(source, false, state).markdown;
    if (index > 0 && !source.text.isEmpty())
        written.prepend(u"\n\n"_s);
    return written;
}

IncrementalMarkdown::IncrementalMarkdown()
    : m_state(std::make_unique<State>())
{
}

IncrementalMarkdown::~IncrementalMarkdown() = default;

const QString& IncrementalMarkdown::rebuild(const QTextDocument& document)
{
    State& s = *m_state;
    const internal::WriterSource source
        = internal::WriterSource::fromDocument(document, 0, std::max(document.characterCount() - 1, 0));
    WriterState state;
    QList<internal::ParagraphMark> marks;
    s.markdown = internal::writeMarkdown(source, false, state, &marks).markdown;
    s.after = state;
    s.characters = document.characterCount();
    s.entries.clear();
    s.clearDirty();
    // An empty last paragraph (the only one of an empty document) is no
    // paragraph of the source: it writes nothing.
    if (marks.size() + 1 == document.blockCount() && document.lastBlock().length() == 1)
        marks.append(internal::ParagraphMark{s.markdown.size(), unicode::scalarCount(s.markdown), state});
    s.valid = marks.size() == document.blockCount();
    if (!s.valid)
        return s.markdown;
    s.entries.reserve(marks.size());
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const bool last = i + 1 == marks.size();
        const qsizetype end16 = last ? s.markdown.size() : marks[i + 1].utf16;
        const qsizetype endScalar = last ? unicode::scalarCount(s.markdown) : marks[i + 1].scalar;
        s.entries.append(Entry{end16 - marks[i].utf16, endScalar - marks[i].scalar, marks[i].before, false});
    }
    return s.markdown;
}

void IncrementalMarkdown::invalidate()
{
    m_state->valid = false;
    m_state->entries.clear();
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

void IncrementalMarkdown::noteChange(const QTextDocument& document, int position, int removed, int added)
{
    State& s = *m_state;
    if (!s.valid)
        return;
    const qsizetype oldCount = s.entries.size();
    const qsizetype newCount = document.blockCount();
    const qsizetype delta = newCount - oldCount;
    const int lastPosition = std::max(document.characterCount() - 1, 0);
    const QTextBlock firstBlock = document.findBlock(std::clamp(position, 0, lastPosition));
    const QTextBlock lastBlock = document.findBlock(
        std::clamp(qsizetype(position) + std::max(added, 0), qsizetype(0), qsizetype(lastPosition)));
    if (!firstBlock.isValid() || !lastBlock.isValid() || removed < 0 || added < 0) {
        invalidate();
        return;
    }
    s.characters += qsizetype(added) - removed;
    const qsizetype first = firstBlock.blockNumber();
    const qsizetype lastNew = lastBlock.blockNumber();
    const qsizetype lastOld = lastNew - delta;
    // A report that does not add up (more paragraphs gone than the change
    // could hold) leaves nothing to trust.
    if (first > lastNew || first > lastOld || lastOld >= oldCount) {
        invalidate();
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
        invalidate();
        return std::nullopt;
    }
    if (s.dirtyLow < 0)
        return splices;
    qsizetype position16 = 0;
    qsizetype positionScalar = 0;
    for (qsizetype i = 0; i < s.dirtyLow; ++i) {
        position16 += s.entries[i].utf16;
        positionScalar += s.entries[i].scalars;
    }
    qsizetype i = s.dirtyLow;
    WriterState state = s.entries[i].before;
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
        // whose carried state changed.
        qsizetype old16 = 0;
        qsizetype oldScalars = 0;
        qsizetype newScalars = 0;
        QString written;
        while (i < count && (s.entries[i].dirty || s.entries[i].before != state)) {
            Entry& rewritten = s.entries[i];
            old16 += rewritten.utf16;
            oldScalars += rewritten.scalars;
            rewritten.before = state;
            const QString share = s.write(document, i, state);
            rewritten.utf16 = share.size();
            rewritten.scalars = unicode::scalarCount(share);
            rewritten.dirty = false;
            newScalars += rewritten.scalars;
            written += share;
            ++i;
        }
        if (position16 + old16 > s.markdown.size()) {
            invalidate();
            return std::nullopt;
        }
        // Only what differs is handed on: a word typed into a long paragraph
        // is a splice of that word.
        const QStringView before = QStringView(s.markdown).mid(position16, old16);
        const QStringView after(written);
        const qsizetype common = std::min(before.size(), after.size());
        qsizetype prefix = 0;
        while (prefix < common && before[prefix] == after[prefix])
            ++prefix;
        if (prefix > 0 && prefix < before.size() && isLowSurrogate(before[prefix]))
            --prefix;
        qsizetype suffix = 0;
        while (suffix < common - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        if (suffix > 0 && isLowSurrogate(before[before.size() - suffix]))
            --suffix;
        if (prefix + suffix < before.size() || prefix + suffix < after.size()) {
            const qsizetype prefixScalars = unicode::scalarCount(before.first(prefix));
            const qsizetype suffixScalars = unicode::scalarCount(before.last(suffix));
            TextSplice splice;
            splice.position = positionScalar + prefixScalars;
            splice.deleted = oldScalars - prefixScalars - suffixScalars;
            splice.inserted = after.mid(prefix, after.size() - prefix - suffix).toString();
            s.markdown.replace(position16 + prefix, before.size() - prefix - suffix, splice.inserted);
            splices.append(std::move(splice));
        }
        position16 += written.size();
        positionScalar += newScalars;
    }
    if (i >= count)
        s.after = state;
    s.clearDirty();
    return splices;
}

} // namespace lumivarka
