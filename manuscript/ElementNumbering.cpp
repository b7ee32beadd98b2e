/*
 * Numbers elements in one walk over the top-level blocks, carrying a counter per kind and at most
 * one pending id between them.
 */
#include "manuscript/ElementNumbering.h"

#include "manuscript/ElementID.h"
#include "manuscript/internal/ElementBlocks.h"
#include "markdown/QtText.h"
#include "platform/Unicode.h"

#include <array>

namespace lumivarka {

bool isLoneImageParagraph(markdown::Node paragraph)
{
    int images = 0;
    std::string text;
    for (const markdown::Node child : paragraph.children()) {
        if (child.kind() == markdown::NodeKind::image)
            ++images;
        else if (child.kind() == markdown::NodeKind::text)
            text += child.literal();
    }
    // Tested after the loop because text may stand on either side of the image.
    return images == 1 && unicode::trimmedSpacesAndTabs(markdown::toQString(text)).isEmpty();
}

QMap<QString, int> elementNumbers(const markdown::Document& document)
{
    QMap<QString, int> numbers;
    // Indexed by caseIndex(), so a further ReferenceKind needs a further slot.
    std::array<int, 3> counters{};
    std::optional<QString> pending;
    for (const markdown::Node block : document.root().children()) {
        if (block.kind() == markdown::NodeKind::htmlBlock) {
            for (const QString& id : internal::commentElementIDs(block.literal())) {
                // A later fitting id replaces the pending one; a misfitting id leaves it.
                if (referenceKindFromElementID(id))
                    pending = id;
            }
            continue;
        }
        const std::optional<ReferenceKind> kind = internal::elementKind(block);
        if (!kind)
            continue;
        // Counts before looking at pending: after one unmarked figure, a figure marked fig7 gets
        // number 2.
        const int number = ++counters[caseIndex(*kind)];
        if (pending)
            numbers.insert(*pending, number);
        pending.reset();
    }
    return numbers;
}

} // namespace lumivarka
