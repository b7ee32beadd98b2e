#include "document/OffsetThroughChange.h"

#include "crdt/TextEdits.h"
#include "platform/Unicode.h"

#include <algorithm>

namespace lumivarka {

qsizetype offsetThroughChange(const QString& before, const QString& after, qsizetype offset)
{
    const QList<char32_t> old = unicode::scalars(before);
    const QList<char32_t> now = unicode::scalars(after);
    offset = std::clamp<qsizetype>(offset, 0, old.size());
    // Where the texts agree around the place it stays put: the smallest edit
    // can pick any of several equal alignments of repeated letters, and one
    // that slides the other copy's word in before the caret (a word of the
    // other writer's typed after the writer's own, at the same paragraph's
    // end) would cut the writer's next keys off from their word.
    const qsizetype common = std::min(old.size(), now.size());
    qsizetype prefix = 0;
    while (prefix < common && old[prefix] == now[prefix])
        ++prefix;
    if (offset <= prefix)
        return offset;
    qsizetype suffix = 0;
    while (suffix < common - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    if (offset >= old.size() - suffix)
        return offset + now.size() - old.size();
    const std::vector<crdt::TextEdit> edits
        = crdt::diffTexts(std::u32string_view(old.constData(), std::size_t(old.size())),
            std::u32string_view(now.constData(), std::size_t(now.size())));
    qsizetype shift = 0;
    for (const crdt::TextEdit& edit : edits) {
        const auto position = qsizetype(edit.position);
        if (offset <= position)
            break;
        if (offset < position + qsizetype(edit.deleteCount))
            return qsizetype(edit.insertStart);
        shift = qsizetype(edit.insertStart + edit.insertCount) - position - qsizetype(edit.deleteCount);
    }
    return std::clamp<qsizetype>(offset + shift, 0, now.size());
}

} // namespace lumivarka
