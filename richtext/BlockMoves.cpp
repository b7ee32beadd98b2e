/*
 * Works out how a block trades places with the text around it, leaving the document untouched.
 * Each move becomes one replacement over a single contiguous range, covering the block and the
 * text it passes, rebuilt by joining styled slices of the old text in a new order. moveBlock takes
 * any destination and hands paragraph boundaries to moveBlockToParagraphBoundary, keeping for
 * itself the case where a paragraph must be split.
 */
#include "richtext/BlockMoves.h"

#include "richtext/TextAttributes.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

bool liesInText(const QTextDocument& text, TextRange range)
{
    return range.location >= 0 && range.length >= 0 && range.end() <= textLength(text);
}

bool endsWithLineBreak(const QTextDocument& text, TextRange range)
{
    return range.length > 0 && isLineBreak(text, range.end() - 1);
}

// Both edges count as inside, because a block dropped at its own start or end would not move. Past
// this test there is at least one character between the block and the destination.
bool liesOutside(TextRange block, int destination)
{
    return destination < block.location || destination > block.end();
}

StyledText joined(const QTextDocument& text, std::initializer_list<TextRange> pieces)
{
    StyledText result;
    for (const TextRange piece : pieces)
        result.append(styledTextIn(text, piece));
    return result;
}

} // namespace

std::optional<BlockMoveEdit> swapParagraphBlock(const QTextDocument& text, TextRange block, bool down)
{
    if (!liesInText(text, block))
        return std::nullopt;
    TextRange upper;
    TextRange lower;
    if (down) {
        if (block.end() >= textLength(text))
            return std::nullopt;
        upper = block;
        lower = paragraphRangeAt(text, block.end());
    } else {
        if (block.location < 1)
            return std::nullopt;
        upper = paragraphRangeAt(text, block.location - 1);
        lower = block;
    }
    if (upper.length <= 0 || !endsWithLineBreak(text, upper))
        return std::nullopt;
    const bool lowerHasBreak = endsWithLineBreak(text, lower);
    // The two texts trade places while the breaks keep their order, so a text that ended without a
    // break still does. In "A\nB\nC", moving {0,2} down replaces {0,4} with "B\nA\n", and the
    // block then starts at 0 + 1 + 1 = 2.
    const TextRange lowerText{lower.location, lower.length - (lowerHasBreak ? 1 : 0)};
    const TextRange upperBreak{upper.end() - 1, 1};
    const TextRange upperText{upper.location, upper.length - 1};
    StyledText replacement = joined(text, {lowerText, upperBreak, upperText});
    if (lowerHasBreak)
        replacement.append(styledTextIn(text, TextRange{lower.end() - 1, 1}));
    return BlockMoveEdit{TextRange{upper.location, lower.end() - upper.location}, std::move(replacement),
        down ? upper.location + lowerText.length + 1 : upper.location};
}

std::optional<BlockMoveEdit> moveBlockToParagraphBoundary(const QTextDocument& text, TextRange block, int destination)
{
    if (!liesInText(text, block) || destination < 0 || destination > textLength(text)
        || !liesOutside(block, destination))
        return std::nullopt;
    const bool hasBreak = endsWithLineBreak(text, block);
    const TextRange body{block.location, block.length - (hasBreak ? 1 : 0)};
    const TextRange lineBreak{block.end() - 1, 1};

    if (destination > block.end()) {
        if (!hasBreak)
            return std::nullopt;
        const TextRange between{block.end(), destination - block.end()};
        const TextRange replaced{block.location, destination - block.location};
        // A boundary with no break before it is the end of the text, so the block's own break goes
        // in front of the block instead of after it. In "A\nB\nC", {0,2} moved to 5 gives
        // "B\nC\nA", with the block at 0 + 3 + 1 = 4.
        if (isLineBreak(text, destination - 1))
            return BlockMoveEdit{replaced, joined(text, {between, body, lineBreak}), block.location + between.length};
        return BlockMoveEdit{replaced, joined(text, {between, lineBreak, body}), block.location + between.length + 1};
    }

    const TextRange replaced{destination, block.end() - destination};
    if (hasBreak)
        return BlockMoveEdit{replaced,
            joined(text, {body, lineBreak, TextRange{destination, block.location - destination}}), destination};
    // The last paragraph has no line break of its own: the one before it
    // comes along, and the text it leaves ends without one.
    if (!isLineBreak(text, block.location - 1))
        return std::nullopt;
    // Moving "C", {4,1}, of "A\nB\nC" to 0 joins "C", the break at 3 and "A\nB" from {0,3}.
    const TextRange breakBefore{block.location - 1, 1};
    return BlockMoveEdit{replaced,
        joined(text, {body, breakBefore, TextRange{destination, block.location - 1 - destination}}), destination};
}

std::optional<BlockMoveEdit> moveBlock(const QTextDocument& text, TextRange block, int destination)
{
    const int length = textLength(text);
    // Boundaries are sent on first, as they need no new break; below this the destination is
    // inside a paragraph.
    if (destination == 0 || destination == length || isLineBreak(text, destination - 1))
        return moveBlockToParagraphBoundary(text, block, destination);
    if (!liesInText(text, block) || destination < 0 || destination > length || !liesOutside(block, destination))
        return std::nullopt;

    const AttributeSet at = attributesAt(text, destination);
    const StyledText newBreak(u"\n"_s, withoutElementAttributes(at.character), at.paragraph);
    const bool hasBreak = endsWithLineBreak(text, block);
    const TextRange body{block.location, block.length - (hasBreak ? 1 : 0)};

    if (destination > block.end()) {
        if (!hasBreak)
            return std::nullopt;
        const TextRange between{block.end(), destination - block.end()};
        // Only the half before the destination is rewritten; the other half stays in place behind
        // the block's own break. In "A\nBC", {0,2} moved to 3 replaces {0,3} with "B\nA\n", and
        // "C" follows as its own paragraph.
        StyledText replacement = styledTextIn(text, between);
        replacement.append(newBreak);
        replacement.append(joined(text, {body, TextRange{block.end() - 1, 1}}));
        return BlockMoveEdit{TextRange{block.location, destination - block.location}, std::move(replacement),
            block.location + between.length + 1};
    }

    StyledText replacement = newBreak;
    if (hasBreak) {
        replacement.append(
            joined(text, {body, TextRange{block.end() - 1, 1}, TextRange{destination, block.location - destination}}));
    } else {
        if (!isLineBreak(text, block.location - 1))
            return std::nullopt;
        // The break before the block now ends it, so the text passed over is taken without that
        // break: "AB\nC" with {3,1} moved to 1 becomes "A\nC\nB".
        replacement.append(joined(
            text, {body, TextRange{block.location - 1, 1}, TextRange{destination, block.location - 1 - destination}}));
    }
    // The new break takes the destination's own position, so the block starts one later.
    return BlockMoveEdit{TextRange{destination, block.end() - destination}, std::move(replacement), destination + 1};
}

} // namespace lumivarka
