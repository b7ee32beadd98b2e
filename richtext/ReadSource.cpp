#include "richtext/ReadSource.h"

#include "richtext/MarkdownRichText.h"

#include <QHash>

#include <algorithm>
#include <atomic>

namespace lumivarka::readsource {

int newID()
{
    static std::atomic<int> last{0};
    int id = ++last;
    // After two thousand million blocks the count starts again above 0.
    while (id <= 0) {
        int expected = id;
        last.compare_exchange_strong(expected, 0);
        id = ++last;
    }
    return id;
}

int idOf(const QTextFormat& format)
{
    const QVariant value = format.property(idProperty);
    return value.typeId() == QMetaType::Int ? value.toInt() : 0;
}

ReadSource of(const QTextFormat& format)
{
    ReadSource source;
    source.id = idOf(format);
    if (source.id == 0)
        return source;
    source.predecessor = format.intProperty(predecessorProperty);
    source.markdown = format.stringProperty(markdownProperty);
    source.gap = format.stringProperty(gapProperty);
    source.trailing = format.stringProperty(trailingProperty);
    const QVariant length = format.property(canonicalLengthProperty);
    source.canonicalLength = length.isValid() ? length.toLongLong() : -1;
    source.canonicalHash = std::size_t(format.property(canonicalHashProperty).toULongLong());
    source.listMarker = format.stringProperty(listMarkerProperty);
    source.tightList = format.intProperty(tightListProperty);
    return source;
}

void set(QTextFormat& format, const ReadSource& source)
{
    // An int, which the document's format table hashes by value: records of
    // many blocks stay apart without comparing their texts.
    format.setProperty(idProperty, source.id);
    if (source.predecessor != 0)
        format.setProperty(predecessorProperty, source.predecessor);
    else
        format.clearProperty(predecessorProperty);
    format.setProperty(markdownProperty, source.markdown);
    format.setProperty(gapProperty, source.gap);
    if (!source.trailing.isEmpty())
        format.setProperty(trailingProperty, source.trailing);
    else
        format.clearProperty(trailingProperty);
    if (source.canonicalLength >= 0)
        setCanonical(format, source.canonicalLength, source.canonicalHash);
    if (!source.listMarker.isEmpty())
        format.setProperty(listMarkerProperty, source.listMarker);
    else
        format.clearProperty(listMarkerProperty);
    if (source.tightList != 0)
        format.setProperty(tightListProperty, source.tightList);
    else
        format.clearProperty(tightListProperty);
}

void setCanonical(QTextFormat& format, qsizetype length, std::size_t hash)
{
    format.setProperty(canonicalLengthProperty, qlonglong(length));
    format.setProperty(canonicalHashProperty, qulonglong(hash));
}

void clear(QTextFormat& format)
{
    for (const int property : {idProperty, predecessorProperty, markdownProperty, gapProperty, trailingProperty,
             canonicalLengthProperty, canonicalHashProperty, listMarkerProperty, tightListProperty})
        format.clearProperty(property);
}

std::size_t fingerprint(QStringView markdown)
{
    return std::size_t(qHash(markdown, std::size_t(0x5eed)));
}

} // namespace lumivarka::readsource

namespace lumivarka::MarkdownRichText {

void forgetChangedSources(StyledText& text, QStringView before)
{
    // Blocks come in the order they were read: each is looked for after the
    // one found before it, then anywhere (a section moved).
    QHash<int, bool> kept;
    qsizetype cursor = 0;
    int last = 0;
    for (const StyledRun& run : text.runs()) {
        const int id = readsource::idOf(run.paragraph);
        if (id == 0 || id == last || kept.contains(id))
            continue;
        last = id;
        const QString source = run.paragraph.stringProperty(readsource::markdownProperty);
        qsizetype found = before.indexOf(source, cursor);
        if (found < 0)
            found = before.first(std::min(before.size(), cursor + source.size())).indexOf(source);
        kept.insert(id, found >= 0);
        if (found >= 0)
            cursor = found + source.size();
    }
    if (std::all_of(kept.cbegin(), kept.cend(), [](bool keep) { return keep; }))
        return;
    // Without its fingerprint the block is never written as read; what it
    // keeps of its list (marker, tightness) and of the file's end (its final
    // line break) still goes with it.
    QTextBlockFormat unmarked;
    QTextBlockFormat forgotten;
    bool any = false;
    text.forEachRun([&](StyledRun& run) {
        const int id = readsource::idOf(run.paragraph);
        if (id == 0 || kept.value(id, true))
            return;
        if (any && run.paragraph == unmarked) {
            run.paragraph = forgotten;
            return;
        }
        unmarked = run.paragraph;
        run.paragraph.clearProperty(readsource::canonicalLengthProperty);
        run.paragraph.clearProperty(readsource::canonicalHashProperty);
        forgotten = run.paragraph;
        any = true;
    });
}

} // namespace lumivarka::MarkdownRichText
