/*
 * Carries an offset across a change by walking the edits between both texts in order, keeping the
 * shift left by the last edit that lies wholly before it.
 */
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
        // Replaced at each edit, not summed, because insertStart already counts in the new text.
        // From "abcd" to "aXYbcd", 1 + 2 - 1 - 0 gives 2, so offset 3 becomes 5.
        shift = qsizetype(edit.insertStart + edit.insertCount) - position - qsizetype(edit.deleteCount);
    }
    return std::clamp<qsizetype>(offset + shift, 0, now.size());
}

} // namespace lumivarka
