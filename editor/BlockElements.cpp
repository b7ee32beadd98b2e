/*
 * Classifies single characters of the document as chips, block elements or line feeds, and from
 * those answers decides where the caret may rest or which block an arrow key selects. Nearly every
 * question goes through characterFormatAt, whose result is read for the attachment kind; the
 * neighbour tests, the gap tests and finally correctedSelection build on that. Nothing is cached
 * between calls, so an index or range returned here holds only until the text next changes.
 */
#include "editor/BlockElements.h"

#include "editor/StyledRange.h"
#include "richtext/AttachmentRegistry.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace lumivarka {

namespace {

bool isBlockKind(AttachmentKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
    case AttachmentKind::figure:
    case AttachmentKind::codeBlock:
    case AttachmentKind::table:
    case AttachmentKind::abstract:
        return true;
    case AttachmentKind::inlineChip:
    case AttachmentKind::picture:
    case AttachmentKind::math:
        return false;
    }
    return false;
}

bool attachmentOfKindAt(const QTextDocument& document, int index, const std::function<bool(AttachmentKind)>& test)
{
    if (index < 0 || index >= textLength(document))
        return false;
    // The character test spares the walk through the fragments for ordinary text. It is not enough
    // alone: the format must also name a kind.
    if (document.characterAt(index) != QChar::ObjectReplacementCharacter)
        return false;
    const std::optional<AttachmentKind> kind = attachmentKind(characterFormatAt(document, index));
    return kind.has_value() && test(*kind);
}

bool isAbstractAt(const QTextDocument& document, int index)
{
    return attachmentOfKindAt(document, index, [](AttachmentKind kind) { return kind == AttachmentKind::abstract; });
}

// The end of the paragraph holding `index`, after its line feed.
int paragraphEnd(const QTextDocument& document, int index)
{
    const QTextBlock block = document.findBlock(index);
    // The block's length counts its separator, so the sum is clipped to stay inside the text for
    // the last paragraph.
    return std::min(block.position() + block.length(), textLength(document));
}

} // namespace

bool isChipAt(const QTextDocument& document, TextRange range, TextAttribute attribute)
{
    return range.length == 1 && stringAttribute(characterFormatAt(document, range.location), attribute).has_value();
}

QTextCharFormat characterFormatAt(const QTextDocument& document, int index)
{
    if (index < 0 || index >= textLength(document))
        return {};
    const QTextBlock block = document.findBlock(index);
    // A paragraph separator lies in no fragment, so the walk runs out there and the empty format
    // is returned.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (index >= fragment.position() && index < fragment.position() + fragment.length())
            return fragment.charFormat();
    }
    return {};
}

bool isLineFeedAt(const QTextDocument& document, int index)
{
    if (index < 0 || index >= textLength(document))
        return false;
    const QChar c = document.characterAt(index);
    return c == QChar::ParagraphSeparator || c == u'\n';
}

bool blockAttachmentAt(const QTextDocument& document, int index)
{
    return attachmentOfKindAt(document, index, isBlockKind);
}

std::shared_ptr<TextAttachment> blockAttachment(const QTextDocument& document, int index)
{
    if (!blockAttachmentAt(document, index))
        return nullptr;
    // The kind comes from the character format but the object from the registry, so this can be
    // null even where blockAttachmentAt is true.
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    return registry != nullptr ? registry->attachment(characterFormatAt(document, index)) : nullptr;
}

std::shared_ptr<TextAttachment> selectedBlockAttachment(const QTextDocument& document, TextRange selection)
{
    if (selection.length != 1)
        return nullptr;
    return blockAttachment(document, selection.location);
}

bool isNextToBlock(const QTextDocument& document, int position)
{
    return blockAttachmentAt(document, position) || blockAttachmentAt(document, position - 1);
}

std::optional<int> abstractBlockEnd(const QTextDocument& document)
{
    if (!isAbstractAt(document, 0))
        return std::nullopt;
    const int length = textLength(document);
    int position = 0;
    int end = 0;
    // With abstracts at 0 and 3 and line feeds at 1, 2 and 4, the first pass sets end to 2 and
    // looks past the empty line to 3, the second sets end to 5. Were 3 ordinary text, the result
    // would stay 2, leaving out the empty line.
    while (isAbstractAt(document, position)) {
        end = paragraphEnd(document, position);
        int look = end;
        while (look < length && isLineFeedAt(document, look))
            ++look;
        if (!isAbstractAt(document, look))
            break;
        position = look;
    }
    return end;
}

bool needsGapParagraph(const QTextDocument& document, int index)
{
    if (!blockAttachmentAt(document, index))
        return false;
    // A block right behind the abstracts has index equal to this end, so it can still get a gap:
    // an abstract at 0, a line feed at 1 and a figure at 2 give true for 2.
    const std::optional<int> abstractsEnd = abstractBlockEnd(document);
    if (abstractsEnd.has_value() && index < *abstractsEnd)
        return false;
    if (index == 0)
        return true;
    return index >= 2 && isLineFeedAt(document, index - 1) && blockAttachmentAt(document, index - 2);
}

bool isTransientGap(const QTextDocument& document, int index)
{
    if (!isLineFeedAt(document, index) || !blockAttachmentAt(document, index + 1))
        return false;
    // The line feed that merely ends a block's paragraph fails here, because the character before
    // it is the block. With blocks at 0 and 3 and line feeds at 1 and 2, only 2 is a gap.
    return index == 0 || (index >= 2 && isLineFeedAt(document, index - 1) && blockAttachmentAt(document, index - 2));
}

std::optional<int> keyboardBlockSelection(
    const QTextDocument& document, int caret, bool forward, std::optional<TextRange> previous)
{
    const int length = textLength(document);
    const bool blockHere = caret < length && blockAttachmentAt(document, caret);
    const bool blockBefore = caret >= 1 && blockAttachmentAt(document, caret - 1);
    const auto wasSelected
        = [&](int index) { return previous.has_value() && previous->location == index && previous->length == 1; };
    if (!blockHere && !blockBefore)
        return std::nullopt;
    // The caret has landed on the start of the block that was selected, so travel is backward
    // whatever `forward` says. The block before is taken if it touches or is one line feed away:
    // with blocks at 0 and 2 and 2 selected, caret 2 gives 0.
    if (blockHere && wasSelected(caret)) {
        if (blockBefore)
            return caret - 1;
        if (caret >= 2 && isLineFeedAt(document, caret - 1) && blockAttachmentAt(document, caret - 2))
            return caret - 2;
        return std::nullopt;
    }
    if (blockHere && blockBefore && !forward)
        return caret - 1;
    if (blockHere)
        return caret;
    // The mirror case: the caret stands behind the block that was selected. With blocks at 0 and 2
    // and 0 selected, caret 1 gives 2. A touching block ahead was already returned above.
    if (wasSelected(caret - 1)) {
        if (caret < length && isLineFeedAt(document, caret) && blockAttachmentAt(document, caret + 1))
            return caret + 1;
        return std::nullopt;
    }
    return caret - 1;
}

TextRange correctedSelection(
    const QTextDocument& document, std::optional<TextRange> previous, TextRange proposed, bool keyboardNavigation)
{
    if (proposed.length != 0)
        return proposed;
    int caret = proposed.location;
    bool moved = false;
    if (const std::optional<int> end = abstractBlockEnd(document); end.has_value() && caret < *end) {
        // A caret on an empty line between abstracts jumps to their end; one touching an abstract
        // stays, so that the keyboard can still select it below.
        if (!isNextToBlock(document, caret)) {
            caret = *end;
            moved = true;
        }
    }
    if (!isNextToBlock(document, caret))
        return moved ? TextRange{caret, 0} : proposed;

    bool forward = true;
    // A previous range counts as forward only when the caret is past its start: from {5, 1}, caret
    // 6 is forward and 5 backward. For a previous caret, an unchanged position counts as forward.
    if (previous.has_value())
        forward = previous->length > 0 ? previous->location < caret : previous->location <= caret;

    if (keyboardNavigation) {
        if (const std::optional<int> block = keyboardBlockSelection(document, caret, forward, previous))
            return {*block, 1};
    }

    const int length = textLength(document);
    // Steps from the caret until a position touches no block. With a lone block at 4 and text
    // around it, caret 4 ends at 6 going forward and at 3 going backward.
    const auto walk = [&](int step) -> std::optional<int> {
        for (int position = caret; position >= 0 && position <= length; position += step) {
            if (!isNextToBlock(document, position))
                return position;
        }
        return std::nullopt;
    };
    std::optional<int> found = walk(forward ? 1 : -1);
    // A block at the edge of the text may leave no free position ahead, so the other direction is
    // tried; if that fails too, the caret stays.
    if (!found.has_value())
        found = walk(forward ? -1 : 1);
    return {found.value_or(caret), 0};
}

QList<TextRange> attachmentRanges(const QTextDocument& document, TextRange range)
{
    QList<TextRange> ranges;
    const int begin = std::clamp(range.location, 0, textLength(document));
    // Using begin as the lower bound turns a negative length into an empty range, while {-2, 5} is
    // clipped to 0 up to 3.
    const int end = std::clamp(range.location + range.length, begin, textLength(document));
    if (end <= begin)
        return ranges;
    for (QTextBlock block = document.findBlock(begin); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isAttachmentFormat(fragment.charFormat()))
                continue;
            const int from = std::max(fragment.position(), begin);
            const int to = std::min(fragment.position() + fragment.length(), end);
            // Neighbouring attachment characters with equal formats can share one fragment, so it
            // is split into one range per character. A fragment outside the range gives from >= to
            // and adds nothing.
            for (int i = from; i < to; ++i)
                ranges.append({i, 1});
        }
    }
    return ranges;
}

} // namespace lumivarka
