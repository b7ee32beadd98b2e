#include "platform/Unicode.h"
#include "richtext/internal/Writer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

namespace {

const InlineStyle emphasisBits = InlineStyle::of({InlineStyle::bold(), InlineStyle::italic()});

InlineStyle emphasisOf(const Piece& piece)
{
    return piece.kind == PieceKind::text ? piece.style & emphasisBits : InlineStyle{};
}

qsizetype leadingBlanks(QStringView text)
{
    qsizetype count = 0;
    while (count < text.size() && (text[count] == u' ' || text[count] == u'\t'))
        ++count;
    return count;
}

qsizetype trailingBlanks(QStringView text)
{
    qsizetype count = 0;
    while (count < text.size() && (text[text.size() - 1 - count] == u' ' || text[text.size() - 1 - count] == u'\t'))
        ++count;
    return count;
}

char32_t firstScalar(QStringView text)
{
    return text.isEmpty() ? U' ' : scalarAt(text, 0);
}

char32_t lastScalar(QStringView text)
{
    return text.isEmpty() ? U' ' : scalarBefore(text, text.size());
}

bool isSpaceOrPunctuation(char32_t c)
{
    return isMarkdownWhitespace(c) || isMarkdownPunctuation(c);
}

// The characters at the ends of a piece as the parser sees them. The reader
// hides math, citations and cross-references behind payload marks, which
// beside an emphasis marker count as punctuation (as the bracket or dollar
// did) and elsewhere as neither white space nor punctuation; taking them for
// letters errs on the safe side, since a separator too many reads the same.
char32_t seenFirst(const WrittenPiece& piece)
{
    return piece.shielded ? U'x' : firstScalar(piece.markdown);
}

char32_t seenLast(const WrittenPiece& piece)
{
    return piece.shielded ? U'x' : lastScalar(piece.markdown);
}

// Writes the pieces of one block's text with their emphasis nested: a bold
// or italic span runs over every piece that has its bit, chips and other
// styles inside included, so that "*see **this** now*" reads back with its
// blanks still italic, and a chip inside bold text leaves the blanks around it
// bold. A span also takes the chips at its ends when its text touches them
// with a blank. Blanks at the very ends of a span stay outside its markers.
class InlineWriter {
public:
    InlineWriter(QList<Piece> content, bool bodyParagraph)
        : m_pieces(std::move(content))
        , m_body(bodyParagraph)
    {
    }

    void write(FragmentSink& sink)
    {
        const bool nested = std::any_of(
            m_pieces.cbegin(), m_pieces.cend(), [](const Piece& piece) { return !emphasisOf(piece).isEmpty(); });
        if (nested) {
            m_fragments.reserve(m_pieces.size());
            writeRange(0, m_pieces.size(), InlineStyle{});
            for (Fragment& fragment : m_fragments)
                sink.take(fragment);
            return;
        }
        // Without emphasis every piece is written on its own, in order.
        m_sink = &sink;
        for (const Piece& piece : std::as_const(m_pieces))
            single(piece, InlineStyle{});
    }

private:
    // The last text piece from `from` on (elements passed over) that has `bit`.
    qsizetype extent(qsizetype from, qsizetype end, InlineStyle bit) const
    {
        qsizetype last = from;
        for (qsizetype k = from; k < end; ++k) {
            if (m_pieces[k].kind != PieceKind::text)
                continue;
            if (!m_pieces[k].style.contains(bit))
                break;
            last = k;
        }
        return last;
    }

    void writeRange(qsizetype begin, qsizetype end, InlineStyle inherited)
    {
        qsizetype i = begin;
        while (i < end) {
            qsizetype text = i;
            while (text < end && m_pieces[text].kind != PieceKind::text)
                ++text;
            const InlineStyle remaining = text < end ? emphasisOf(m_pieces[text]) - inherited : InlineStyle{};
            if (remaining.isEmpty() || (text > i && leadingBlanks(m_pieces[text].text) == 0)) {
                single(m_pieces[i], inherited);
                ++i;
                continue;
            }
            InlineStyle bits = remaining;
            qsizetype last = text;
            if (remaining == emphasisBits) {
                const qsizetype bold = extent(text, end, InlineStyle::bold());
                const qsizetype italic = extent(text, end, InlineStyle::italic());
                if (bold != italic)
                    bits = bold > italic ? InlineStyle::bold() : InlineStyle::italic();
                last = std::max(bold, italic);
            } else {
                last = extent(text, end, remaining);
            }
            qsizetype spanEnd = last + 1;
            if (trailingBlanks(m_pieces[last].text) > 0) {
                while (spanEnd < end && m_pieces[spanEnd].kind != PieceKind::text)
                    ++spanEnd;
            }
            if (spanEnd - i == 1) {
                single(m_pieces[i], inherited); // a styled run of its own, in its canonical form
            } else {
                writeSpan(i, spanEnd, inherited, bits);
            }
            i = spanEnd;
        }
    }

    void writeSpan(qsizetype begin, qsizetype end, InlineStyle inherited, InlineStyle bits)
    {
        const InlineStyle inner = inherited | bits;
        bool onlyBlanks = true;
        for (qsizetype k = begin; k < end; ++k) {
            if (m_pieces[k].kind != PieceKind::text || leadingBlanks(m_pieces[k].text) < m_pieces[k].text.size())
                onlyBlanks = false;
        }
        if (onlyBlanks) {
            writeRange(begin, end, inner); // blanks alone get no markers
            return;
        }
        const auto onlyEmphasis
            = [&](const Piece& piece) { return piece.kind == PieceKind::text && (piece.style - inner).isEmpty(); };
        Piece& first = m_pieces[begin];
        if (onlyEmphasis(first)) {
            const qsizetype blanks = leadingBlanks(first.text);
            if (blanks > 0 && blanks < first.text.size()) {
                blanksFragment(first.text.first(blanks), first.start);
                first.text = first.text.sliced(blanks);
                first.start += blanks;
            }
        }
        std::optional<Fragment> after;
        Piece& last = m_pieces[end - 1];
        if (onlyEmphasis(last)) {
            const qsizetype blanks = trailingBlanks(last.text);
            if (blanks > 0 && blanks < last.text.size()) {
                after = Fragment{WrittenPiece{last.text.last(blanks).toString(), true}, last.end - blanks, last.end};
                last.text.chop(blanks);
                last.end -= blanks;
            }
        }
        const qsizetype firstFragment = m_fragments.size();
        writeRange(begin, end, inner);
        if (m_fragments.size() == firstFragment)
            return;
        WrittenPiece& opening = m_fragments[firstFragment].written;
        if (!opening.opensEmphasis) {
            opening.markdown = guardedLeading(opening.markdown);
            opening.innerFirst = seenFirst(opening);
        }
        opening.markdown.prepend(emphasisOpening(bits));
        opening.opensEmphasis = true;
        opening.plain = false;
        WrittenPiece& closing = m_fragments.last().written;
        if (!closing.closesEmphasis) {
            closing.markdown = guardedTrailing(closing.markdown);
            closing.innerLast = seenLast(closing);
        }
        closing.markdown.append(emphasisClosing(bits));
        closing.closesEmphasis = true;
        closing.plain = false;
        if (after) {
            m_fragments.append(*after);
            m_previousIsReference = false;
        }
    }

    void blanksFragment(QStringView blanks, qsizetype start)
    {
        m_fragments.append(Fragment{WrittenPiece{blanks.toString(), true}, start, start + blanks.size()});
        m_previousIsReference = false;
    }

    void single(const Piece& piece, InlineStyle inherited)
    {
        WrittenPiece written;
        if (piece.kind == PieceKind::text) {
            TextContext context;
            if (m_previousIsReference) {
                // "[@key](x)" is a link and "[@key]: x" at the start of a
                // paragraph a link reference definition.
                context.escapedLeading = u"("_s;
                if (writtenCount() == 1 && m_body)
                    context.escapedLeading += u':';
            }
            written = styledMarkdown(piece.text, piece.style - inherited, context);
            written.plain = written.plain && !piece.hasGap;
        } else {
            written = inlineElementMarkdown(piece);
            if (piece.kind == PieceKind::picture && m_body && m_onlyBlanksSoFar && inherited.isEmpty())
                written.markdown.prepend(emptyUnderline());
        }
        if (written.markdown.isEmpty())
            return;
        if (m_sink != nullptr) {
            Fragment fragment{std::move(written), piece.start, piece.end};
            m_sink->take(fragment);
            ++m_streamed;
        } else {
            m_fragments.append(Fragment{std::move(written), piece.start, piece.end});
        }
        m_previousIsReference = piece.kind == PieceKind::citation || piece.kind == PieceKind::crossReference;
        if (piece.kind != PieceKind::text || !unicode::trimmedSpacesAndTabs(piece.text).isEmpty())
            m_onlyBlanksSoFar = false;
    }

    qsizetype writtenCount() const { return m_sink != nullptr ? m_streamed : m_fragments.size(); }

    QList<Piece> m_pieces;
    bool m_body; // a body paragraph, where a line may start with a figure or a link definition
    QList<Fragment> m_fragments;
    bool m_previousIsReference = false;
    bool m_onlyBlanksSoFar = true;
    FragmentSink* m_sink = nullptr; // set while fragments are handed over as they are made
    qsizetype m_streamed = 0;
};

} // namespace

QString pieceSeparator()
{
    return u"<!-- -->"_s;
}

QString emptyUnderline()
{
    return u"<u></u>"_s;
}

bool needsSeparator(const WrittenPiece& previous, const WrittenPiece& next)
{
    if (lastScalar(previous.markdown) == U'`' && firstScalar(next.markdown) == U'`')
        return true; // the two backtick runs would make one
    if (lastScalar(previous.markdown) == U'\\' && firstScalar(next.markdown) == U'$')
        return true; // a dollar after a backslash opens no math
    // Emphasis: an opening run must be left-flanking and a closing one
    // right-flanking, and neither may be both, or the parser pairs the runs
    // otherwise once spans nest ("***both*strong*both***"). A letter (or a
    // chip) right outside a marker makes it so; two runs side by side would
    // make one run.
    if (previous.closesEmphasis && (next.opensEmphasis || !isSpaceOrPunctuation(seenFirst(next))))
        return true;
    if (next.opensEmphasis && !isSpaceOrPunctuation(seenLast(previous)))
        return true;
    return false;
}

void writeInlineFragments(QList<Piece> content, bool bodyParagraph, FragmentSink& sink)
{
    InlineWriter(std::move(content), bodyParagraph).write(sink);
}

} // namespace lumivarka::internal
