// The passage of a comment that later comments' marks overlap, as found from the stretch of
// text around its marks: the same as a search that compares the quote with the whole text at
// every place, and weighs every place a passage may start with every place it may end, finds
// (kept here as the reference), for any shape of text, repetitive or not.

#include "document/CommentAnchors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace lumivarka;
using anchors::OverlappedMark;

namespace {

// The reference: every start weighed with every end, each compared with the quote anew.
ScalarRange alignedEverywhere(std::u32string_view scalars, std::u32string_view quote, std::size_t first,
    std::size_t lastStart, std::size_t end, std::size_t stretchStart, std::size_t stretchEnd)
{
    const std::size_t length = quote.size();
    // How many of the quote's leading scalars stand in the text from `at` on. It stops at the
    // first difference, at the quote's end or at the text's end.
    const auto prefixFrom = [&](std::size_t at) {
        std::size_t n = 0;
        while (n < length && at + n < scalars.size() && scalars[at + n] == quote[n])
            ++n;
        return n;
    };
    // The same from the other side: how many of the quote's trailing scalars stand right before
    // `at`. The test `n < at` keeps the index from wrapping below zero near the text's start.
    const auto suffixTo = [&](std::size_t at) {
        std::size_t n = 0;
        while (n < length && n < at && scalars[at - 1 - n] == quote[length - 1 - n])
            ++n;
        return n;
    };
    // The scalars to delete and insert to turn the quote into the text from `from` to `to`. Prefix
    // and suffix may count the same scalar twice in repetitive text, so what is kept is capped by
    // both lengths. Quote "abcd" against "abXcd": prefix 2, suffix 2, kept 4, cost 4 + 5 - 8 = 1.
    const auto edited = [&](std::size_t from, std::size_t to, std::size_t prefix, std::size_t suffix) {
        const std::size_t kept = std::min({prefix + suffix, length, to - from});
        return length + (to - from) - 2 * kept;
    };
    struct Bound {
        std::size_t at;
        std::size_t kept;
    };
    const std::size_t firstPrefix = prefixFrom(first);
    std::vector<Bound> starts{{first, firstPrefix}};
    // A start is sought at most one quote length left of the first part and within the stretch.
    // The comparison comes before the subtraction because the offsets are unsigned.
    const std::size_t lowest = std::max(stretchStart, first > length ? first - length : 0);
    for (std::size_t from = first; from-- > lowest;) {
        // Starting d places further left makes the passage d longer, while each further matching
        // scalar takes 2 off the cost, so a start is listed only if its prefix gains at least half
        // of d. With a first prefix of 3, a start 4 places left needs a prefix of 5: 10 >= 6 + 4.
        if (const std::size_t prefix = prefixFrom(from); 2 * prefix >= 2 * firstPrefix + (first - from))
            starts.push_back({from, prefix});
    }
    const std::size_t endSuffix = suffixTo(end);
    std::vector<Bound> ends{{end, endSuffix}};
    // The text's size is among the bounds so that suffixTo, which reads the scalar before `to`,
    // stays inside the text.
    const std::size_t highest = std::min({stretchEnd, scalars.size(), end + length});
    for (std::size_t to = end + 1; to <= highest; ++to) {
        // The mirror of the rule for starts: an end d places further right must gain at least d /
        // 2 in suffix.
        if (const std::size_t suffix = suffixTo(to); 2 * suffix >= 2 * endSuffix + (to - end))
            ends.push_back({to, suffix});
    }
    // The last part alone is the one to beat. Only a strictly lower cost replaces it, so a tie
    // keeps the last part, and among equal passages the start nearest the first part and then the
    // end nearest the last part, as both lists are filled outwards.
    ScalarRange best{lastStart, end};
    std::size_t fewest = edited(lastStart, end, prefixFrom(lastStart), endSuffix);
    for (const Bound& from : starts) {
        for (const Bound& to : ends) {
            if (const std::size_t cost = edited(from.at, to.at, from.kept, to.kept); cost < fewest) {
                fewest = cost;
                best = {from.at, to.at};
            }
        }
    }
    return best;
}

// Looks for an unchanged copy of the quote first, and only when there is none for the passage that
// the fewest edits make of it. Nothing is returned where the last part is all there is to find.
std::optional<ScalarRange> passageComparedEverywhere(
    std::u32string_view scalars, std::u32string_view quote, const OverlappedMark& mark)
{
    const auto [start, lastStart, end, stretchStart, stretchEnd] = mark;
    // The stretch is no larger than the last part, so there is nowhere for the passage to extend
    // to.
    if (stretchStart == lastStart && stretchEnd == end)
        return std::nullopt;
    const std::size_t length = quote.size();
    // An unchanged copy must hold everything from the first part to the last and still fit in the
    // stretch. A single part already as long as the quote has nothing to join.
    const bool joins = length >= end - start && length <= stretchEnd - stretchStart
        && !(start == lastStart && length == end - start);
    // An edited passage is weighed only if the last part differs in length from the quote; an
    // empty quote has nothing to align.
    const bool edited = length > 0 && length != end - lastStart;
    if (!joins && !edited)
        return std::nullopt;
    // A copy starting further left than this would stop short of the last part's end.
    const std::size_t lowest = std::max(stretchStart, end > length ? end - length : 0);
    // Goes leftwards, so of several copies the one nearest the first part wins. With start 20, end
    // 45, a stretch of 10 to 60 and a quote of 30, `from` runs from 20 down to 15. If the quote is
    // longer than the stretch, `stretchEnd - length` wraps, but then `joins` is false and the body
    // does not run.
    for (std::size_t from = std::min(start, stretchEnd - length) + 1; joins && from-- > lowest;) {
        if (from + length <= scalars.size() && scalars.substr(from, length) == quote)
            return ScalarRange{from, from + length};
    }
    // The alignment reads the scalar before `end`, so a mark that reaches past the text is turned
    // away first.
    if (!edited || end > scalars.size())
        return std::nullopt;
    const ScalarRange passage = alignedEverywhere(scalars, quote, start, lastStart, end, stretchStart, stretchEnd);
    // Getting the last part back means no wider passage was cheaper, which callers see as nothing
    // found.
    if (passage == ScalarRange{lastStart, end})
        return std::nullopt;
    return passage;
}

// How a comment marked over `earlier` shows under later comments marked over `later`: its
// parts, and the stretch all their marks cover around its last part. Nothing where it shows
// nowhere.
std::optional<OverlappedMark> markUnder(ScalarRange earlier, std::span<const ScalarRange> later)
{
    // Each later mark cuts its range out of the parts left by those before it. The parts stay in
    // text order, which the use of `parts.back()` as the last one relies on.
    std::vector<ScalarRange> parts{earlier};
    for (const ScalarRange& over : later) {
        std::vector<ScalarRange> left;
        for (const ScalarRange& part : parts) {
            // What sticks out on the left of the later mark, then what sticks out on the right.
            // {15, 51} under {26, 37} leaves {15, 26} and {37, 51}; a part the mark does not touch
            // passes through one of the two tests whole.
            if (part.start < std::min(part.end, over.start))
                left.push_back({part.start, std::min(part.end, over.start)});
            if (std::max(part.start, over.end) < part.end)
                left.push_back({std::max(part.start, over.end), part.end});
        }
        parts = left;
    }
    std::erase_if(parts, [](const ScalarRange& part) { return part.isEmpty(); });
    if (parts.empty())
        return std::nullopt;
    // The stretch is made of all marks, the earlier one included, joined into separate covered
    // ranges. One pass is enough because they are sorted by start.
    std::vector<ScalarRange> marks{later.begin(), later.end()};
    marks.push_back(earlier);
    std::erase_if(marks, [](const ScalarRange& range) { return range.isEmpty(); });
    std::ranges::sort(marks, {}, &ScalarRange::start);
    std::vector<ScalarRange> covered;
    for (const ScalarRange& range : marks) {
        // Marks that only touch are joined too: {15, 31} and {31, 45} make {15, 45}.
        if (!covered.empty() && range.start <= covered.back().end)
            covered.back().end = std::max(covered.back().end, range.end);
        else
            covered.push_back(range);
    }
    const ScalarRange last = parts.back();
    // The earlier mark is itself covered, and each part lies within it, so a range holding the
    // last part is always there and the iterator can be dereferenced unchecked. The same holds for
    // `first`, since the last part itself meets its condition.
    const auto stretch = std::ranges::find_if(
        covered, [&](const ScalarRange& range) { return range.start <= last.start && last.end <= range.end; });
    const auto first
        = std::ranges::find_if(parts, [&](const ScalarRange& part) { return part.start >= stretch->start; });
    // For {15, 51} under {26, 37} this is 15, 37, 51, 15, 51: the first part's start, the last
    // part's start and end, and the stretch.
    return OverlappedMark{first->start, last.start, last.end, stretch->start, stretch->end};
}

// An edit of a text: `removed` scalars at `at` replaced by `inserted`.
struct Edit {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::u32string inserted;
};

// Where a mark over `range` lies after the edit: text inserted at its edges stays outside it.
ScalarRange shifted(ScalarRange range, const Edit& edit)
{
    const std::size_t editEnd = edit.at + edit.removed;
    // Maps one edge of a range. At a pure insertion the two edges differ: an end there stays,
    // while a start moves behind the inserted text.
    const auto place = [&](std::size_t at, bool isStart) {
        if (at < edit.at || (!isStart && at == edit.at && edit.removed == 0))
            return at;
        if (at >= editEnd)
            return at - edit.removed + edit.inserted.size();
        // An edge inside the removed text moves out of the replacement: a start behind it, an end
        // before it. {15, 31} with 6 scalars removed at 12 becomes {12, 25}.
        return isStart ? edit.at + edit.inserted.size() : edit.at;
    };
    const std::size_t start = place(range.start, true);
    // A range wholly inside the replaced text would come out reversed, so it is made empty: {5, 7}
    // with 4 scalars at 4 replaced by "xy" gives start 6 and end 4, hence {6, 6}.
    return {start, std::max(start, place(range.end, false))};
}

// What the search in use finds, given the whole text and given only its stretch around the
// marks, as the store reads it; each must be what the reference finds.
void expectFoundAsEverywhere(std::u32string_view scalars, std::u32string_view quote, const OverlappedMark& mark)
{
    const std::optional<ScalarRange> expected = passageComparedEverywhere(scalars, quote, mark);
    EXPECT_EQ(anchors::overlappedPassage(scalars, 0, quote, mark), expected);
    // The reach must take in all the text the search compares for this mark and quote length; were
    // it too narrow, the second search would differ from the reference.
    const ScalarRange reach = anchors::overlappedPassageReach(mark, quote.size());
    ASSERT_LE(reach.start, mark.stretchStart);
    const std::u32string_view read = scalars.substr(reach.start, reach.end - reach.start);
    // The mark keeps its offsets in the whole text; `reach.start` tells the search where the piece
    // it is given begins.
    EXPECT_EQ(anchors::overlappedPassage(read, reach.start, quote, mark), expected);
    // Nothing is sought where nothing can be found but the last part.
    EXPECT_TRUE(!expected || anchors::overlappedPassageSought(mark, quote.size()));
}

std::u32string repeated(std::u32string_view piece, std::size_t times)
{
    std::u32string out;
    for (std::size_t k = 0; k < times; ++k)
        out += piece;
    return out;
}

} // namespace

TEST(OverlappedPassageTest, FindsWhatComparingEverywhereFinds)
{
    // Offsets count scalars. In this text 15 to 31 is "Alpha beta gamma" and 26 to 45 is "gamma
    // delta epsilon", so the two marks overlap on "gamma".
    const std::u32string prose = U"Opening words. Alpha beta gamma delta epsilon zeta eta theta. Closing words.";
    const std::u32string emoji
        = U"Opening 😀 words. Alpha 😀 beta 🙂 gamma 😀 delta 🙂 epsilon. Closing 😀.";
    const std::u32string run = repeated(U"a", 3'000);
    // Each row is 14 scalars long, so removing 14 anywhere among the rows leaves the same text
    // with one row fewer.
    const std::u32string table = U"| Sample | Value |\n|---|---|\n" + repeated(U"| 0.5 | 0.5 |\n", 300);
    struct Case {
        const char* name;
        const std::u32string& text;
        ScalarRange earlier;
        std::vector<ScalarRange> later;
        Edit edit;
    };
    // The first case traced: X at 20 turns the marks into {15, 32} and {27, 46}, so only {15, 27}
    // shows, in a stretch of 15 to 46. No unchanged copy of the 16 scalars is left. From 15 the
    // prefix is 5, up to 32 the suffix is 11, and the cost is 16 + 17 - 32 = 1, so the passage is
    // {15, 32}.
    const Case cases[] = {
        {"the later over the end, a key in what shows", prose, {15, 31}, {{26, 45}}, {20, 0, U"X"}},
        {"the later over the end, a key where they overlap", prose, {15, 31}, {{26, 45}}, {28, 0, U"X"}},
        {"the later over the start, a deletion in what shows", prose, {26, 45}, {{15, 31}}, {35, 3, U""}},
        {"two later over both ends, a word replaced between", prose, {15, 51}, {{10, 22}, {45, 60}}, {27, 5, U"GAMMA"}},
        {"the later inside, a key in the first part", prose, {15, 51}, {{26, 37}}, {18, 0, U"xy"}},
        {"the later inside, a key in the second part", prose, {15, 51}, {{26, 37}}, {40, 0, U"xy"}},
        {"the later inside, a key under it", prose, {15, 51}, {{26, 37}}, {30, 0, U"xy"}},
        {"the later inside, nothing edited", prose, {15, 51}, {{26, 37}}, {}},
        {"a key right before the passage", prose, {15, 31}, {{26, 45}}, {15, 0, U"X"}},
        {"a key right after the passage, under the later", prose, {15, 31}, {{26, 45}}, {31, 0, U"X"}},
        {"a deletion across the passage's start", prose, {15, 31}, {{26, 45}}, {12, 6, U""}},
        {"a deletion across the passage's end", prose, {15, 31}, {{26, 45}}, {29, 4, U""}},
        {"a deletion across the later's end", prose, {15, 31}, {{26, 45}}, {43, 6, U""}},
        {"emoji, one replaced in what shows", emoji, {17, 37}, {{30, 50}}, {23, 1, U"🙂"}},
        {"emoji, a key after one at the passage's start", emoji, {23, 37}, {{30, 50}}, {24, 0, U"😀"}},
        {"a repeated scalar, a different one typed in what shows", run, {500, 2'500}, {{1'500, 2'900}}, {900, 0, U"b"}},
        {"a repeated scalar, the same one typed in what shows", run, {500, 2'500}, {{1'500, 2'900}}, {900, 0, U"aaa"}},
        {"a repeated scalar, some deleted where they overlap", run, {500, 2'500}, {{1'500, 2'900}}, {1'800, 40, U""}},
        {"a repeated scalar, two later over both ends, a different one typed between", run, {500, 2'500},
            {{100, 1'000}, {2'000, 2'900}}, {1'500, 0, U"b"}},
        {"a repeated scalar, two later over both ends, a different one typed at the first part's start", run,
            {500, 2'500}, {{100, 1'000}, {2'000, 2'900}}, {1'000, 0, U"b"}},
        {"a repeated scalar, a different one typed right after the passage", run, {500, 2'500}, {{1'500, 2'900}},
            {2'500, 1, U"b"}},
        {"a table of repeated cells, a cell changed in what shows", table, {300, 2'500}, {{2'000, 3'500}},
            {1'000, 3, U"0.7"}},
        {"a table of repeated cells, a row deleted where they overlap", table, {300, 2'500}, {{2'000, 3'500}},
            {2'200, 14, U""}},
        {"a table of repeated cells, two later over both ends, a row typed between", table, {300, 2'500},
            {{100, 800}, {2'000, 3'500}}, {1'300, 0, U"| 0.5 | 0.5 |\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quote is taken before the edit, whereas the marks are moved along with it, as for a
        // comment whose text changed after it was made.
        const std::u32string quote = c.text.substr(c.earlier.start, c.earlier.end - c.earlier.start);
        std::u32string text = c.text;
        text.replace(c.edit.at, c.edit.removed, c.edit.inserted);
        std::vector<ScalarRange> later;
        for (const ScalarRange& over : c.later)
            later.push_back(shifted(over, c.edit));
        const auto mark = markUnder(shifted(c.earlier, c.edit), later);
        ASSERT_TRUE(mark.has_value());
        expectFoundAsEverywhere(text, quote, *mark);
    }
}

TEST(OverlappedPassageTest, FindsWhatComparingEverywhereFindsInAnyShortText)
{
    // Short texts of few distinct scalars, which repeat in every way, under one or two later
    // marks anywhere over or beside the passage, edited anywhere; the quote is the passage as it
    // was, or now and then any string.
    const std::u32string alphabets[] = {U"a", U"ab", U"a😀", U"ab c"};
    // The seed is fixed, so a round number in a failure's trace names the same texts on the next
    // run.
    std::mt19937 random(39);
    // A plain remainder gives the same numbers with any standard library, which the standard
    // distributions do not promise. The bound must not be zero.
    const auto below = [&](std::size_t bound) { return std::size_t(random() % bound); };
    const auto pick = [&](std::u32string_view alphabet, std::size_t length) {
        std::u32string out;
        for (std::size_t k = 0; k < length; ++k)
            out += alphabet[below(alphabet.size())];
        return out;
    };
    int found = 0;
    int edited = 0; // found, and not as long as the quote: made of it by an edit
    int compared = 0;
    for (int round = 0; round < 20'000; ++round) {
        const std::u32string& alphabet = alphabets[below(std::size(alphabets))];
        const std::size_t n = 2 + below(40);
        const std::u32string original = pick(alphabet, n);
        const std::size_t start = below(n);
        // Never empty and never past the text's end: the end lies between start + 1 and n.
        const ScalarRange earlier{start, start + 1 + below(n - start)};
        std::vector<ScalarRange> later;
        for (std::size_t k = 0, count = 1 + below(2); k < count; ++k) {
            const std::size_t from = below(n);
            later.push_back({from, from + 1 + below(n - from)});
        }
        Edit edit;
        // About a quarter of the rounds stay unedited. Otherwise up to five scalars are removed,
        // no more than follow `at`, and up to four are inserted.
        if (below(4) != 0) {
            edit.at = below(n + 1);
            edit.removed = below(std::min<std::size_t>(5, n - edit.at) + 1);
            edit.inserted = pick(alphabet, below(5));
        }
        // An arbitrary quote may be empty or longer than the whole text, up to 2n - 1 scalars.
        const std::u32string quote = below(5) == 0 ? pick(alphabet, below(2 * n))
                                                   : original.substr(earlier.start, earlier.end - earlier.start);
        std::u32string text = original;
        text.replace(edit.at, edit.removed, edit.inserted);
        for (ScalarRange& over : later)
            over = shifted(over, edit);
        const auto mark = markUnder(shifted(earlier, edit), later);
        // The later marks hide the comment entirely, or the edit deleted it, so there is no last
        // part to search from; such a round is not counted.
        if (!mark)
            continue;
        SCOPED_TRACE(round);
        expectFoundAsEverywhere(text, quote, *mark);
        // A failed assertion in the helper leaves only the helper, so the loop has to stop itself;
        // otherwise one fault could be reported for thousands of rounds.
        if (HasFailure())
            return;
        ++compared;
        // The reference is run again only to sort the round by how its search ended.
        if (const auto passage = passageComparedEverywhere(text, quote, *mark)) {
            ++found;
            if (passage->end - passage->start != quote.size())
                ++edited;
        }
    }
    // The shapes reach every way the search can end.
    EXPECT_GT(compared, 10'000);
    // These shares keep the test from passing on rounds that all end alike. With 18,000 rounds
    // compared, more than 1,800 must find a passage, more than 900 an edited one, and more than
    // 1,800 none.
    EXPECT_GT(found, compared / 10);
    EXPECT_GT(edited, compared / 20);
    EXPECT_GT(compared - found, compared / 10);
}
