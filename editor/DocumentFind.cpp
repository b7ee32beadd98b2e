/*
 * Finds a query in a document's text and in its attachments, ignoring case and accents, and picks
 * the match to move to. Query and text are folded the same way and compared as plain strings, and
 * hits are carried back to original offsets through the position lists kept beside the folded
 * text. Collecting merges prose and attachment hits into one list ordered by location. Choosing
 * relies on that order when it searches from the caret, and the index it returns refers to the
 * list it was given.
 */
#include "editor/DocumentFind.h"
#include "richtext/AttachmentWalk.h"

#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/TableTextAttachment.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// A text reduced for matching: case folded, decomposed, without its
// non-spacing marks. Each folded character remembers the original
// characters it came from; a dropped mark widens the character before it,
// so that a match ending on a base letter takes its accents along.
struct FoldedText {
    // With a map, both lists run parallel to `text`, one entry per UTF-16 unit; without one they
    // stay empty and must not be indexed.
    QString text;
    QList<int> starts;
    QList<int> ends;
};

// The folded form of one code point. Decomposing costs an allocation, so
// the forms are kept; ASCII never reaches here.
const QString& foldedCodePoint(char32_t codePoint)
{
    // One cache per thread needs no lock. The returned reference points into the hash, and a later
    // insertion may move it, so it has to be used before the next call.
    thread_local QHash<char32_t, QString> cache;
    const auto found = cache.constFind(codePoint);
    if (found != cache.constEnd())
        return *found;
    const QString decomposed = QString::fromUcs4(&codePoint, 1).normalized(QString::NormalizationForm_D);
    QString kept;
    for (const char32_t part : decomposed.toUcs4()) {
        // A precomposed "é" decomposes into "e" and a combining acute; dropping the mark leaves
        // "e". A code point that is itself such a mark ends up with an empty form, which is cached
        // too.
        if (QChar::category(part) == QChar::Mark_NonSpacing)
            continue;
        if (QChar::requiresSurrogates(part)) {
            kept.append(QChar(QChar::highSurrogate(part)));
            kept.append(QChar(QChar::lowSurrogate(part)));
        } else {
            kept.append(QChar(char16_t(part)));
        }
    }
    return *cache.insert(codePoint, kept.toCaseFolded());
}

FoldedText fold(const QString& source, bool keepsMap)
{
    FoldedText folded;
    folded.text.reserve(source.size());
    if (keepsMap) {
        folded.starts.reserve(source.size());
        folded.ends.reserve(source.size());
    }
    const qsizetype size = source.size();
    for (qsizetype i = 0; i < size;) {
        const QChar unit = source.at(i);
        char32_t codePoint = unit.unicode();
        qsizetype width = 1;
        if (unit.isHighSurrogate() && i + 1 < size && source.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, source.at(i + 1));
            width = 2;
        }
        const int start = int(i);
        const int end = int(i + width);
        i += width;
        // ASCII has no decomposition and no marks, so it is lowered in place without touching the
        // cache.
        if (codePoint < 0x80) {
            char16_t c = char16_t(codePoint);
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            folded.text.append(QChar(c));
            if (keepsMap) {
                folded.starts.append(start);
                folded.ends.append(end);
            }
            continue;
        }
        const QString& form = foldedCodePoint(codePoint);
        if (form.isEmpty()) {
            // For "e" followed by a combining acute, the "e" first ends at 1 and is widened to 2,
            // so a match on it covers both units. A mark at the very start has no character to
            // widen and is simply dropped.
            if (keepsMap && !folded.ends.isEmpty() && folded.ends.constLast() == start)
                folded.ends.last() = end;
            continue;
        }
        folded.text.append(form);
        if (keepsMap) {
            // A form may be longer than its source: a Hangul syllable can decompose into three
            // letters. Each unit then points to the whole source character, so a match on one part
            // selects all of it.
            for (qsizetype k = 0; k < form.size(); ++k) {
                folded.starts.append(start);
                folded.ends.append(end);
            }
        }
    }
    return folded;
}

} // namespace

QList<TextRange> findOccurrences(const QString& text, const QString& query)
{
    QList<TextRange> ranges;
    const QString needle = fold(query, false).text;
    // The folded needle is what counts: a query made only of non-spacing marks folds to nothing
    // and finds nothing.
    if (needle.isEmpty() || text.isEmpty())
        return ranges;
    const FoldedText haystack = fold(text, true);
    qsizetype from = 0;
    while (from <= haystack.text.size()) {
        const qsizetype found = haystack.text.indexOf(needle, from, Qt::CaseSensitive);
        if (found < 0)
            break;
        // The end comes from the last matched unit, not from the needle's length. Searching "CAFE"
        // in "Café" gives {0, 4} when the "é" is one character, and {0, 5} when its accent is a
        // separate mark.
        const int start = haystack.starts.at(found);
        const int end = haystack.ends.at(found + needle.size() - 1);
        ranges.append({start, end - start});
        // Going on behind the match keeps the results from overlapping: "aa" in "aaaa" is found at
        // 0 and 2, not at 1.
        from = found + std::max<qsizetype>(needle.size(), 1);
    }
    return ranges;
}

bool containsIgnoringCaseAndDiacritics(const QString& text, const QString& query)
{
    const QString needle = fold(query, false).text;
    // Every string contains the empty one, so without the first test an empty needle would match
    // any text.
    return !needle.isEmpty() && fold(text, false).text.contains(needle);
}

QString tableSearchText(const QString& caption, const QList<QStringList>& rows)
{
    QStringList parts{caption};
    for (const QStringList& row : rows)
        parts.append(row);
    // The line breaks keep the end of one cell and the start of the next from forming a match
    // together, unless the query itself holds a line break.
    return parts.join(u'\n');
}

QList<EditorFindMatch> collectFindMatches(const QTextDocument& document, const QString& query,
    const std::function<QString(const AbstractTextAttachment&)>& abstractText)
{
    QList<EditorFindMatch> matches;
    if (query.isEmpty())
        return matches;
    // One character per position: paragraph ends and attachments included.
    for (const TextRange& range : findOccurrences(document.toPlainText(), query))
        matches.append({range.location, EditorFindMatch::Kind::prose, nullptr, range});

    forEachAttachment(document,
        [&](int location, const QTextCharFormat&, const QTextBlockFormat&,
            const std::shared_ptr<TextAttachment>& attachment) {
            // An element match names the attachment as a whole and carries an empty range, so a
            // figure or table adds at most one match however often the query occurs in it.
            const auto whole = [&] { matches.append({location, EditorFindMatch::Kind::element, attachment, {}}); };
            if (const auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment)) {
                if (containsIgnoringCaseAndDiacritics(figure->figureAlt, query))
                    whole();
            } else if (const auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment)) {
                if (containsIgnoringCaseAndDiacritics(tableSearchText(table->caption, table->table.rows), query))
                    whole();
            } else if (const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment)) {
                for (const TextRange& range : findOccurrences(cell->source, query))
                    matches.append({location, EditorFindMatch::Kind::code, attachment, range});
                // A hit in the output adds one element match on top of the matches in the source,
                // because output hits are not given ranges of their own.
                if (containsIgnoringCaseAndDiacritics(cell->outputText, query))
                    whole();
            } else if (const auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment)) {
                // Without the callback abstracts are left out of the search; the return leaves
                // only this visit, and the walk goes on.
                if (!abstractText)
                    return;
                // These ranges are offsets into the string the callback returned, not into the
                // document.
                for (const TextRange& range : findOccurrences(abstractText(*abstract), query))
                    matches.append({location, EditorFindMatch::Kind::abstract, attachment, range});
            }
        });

    // At one location, element and prose matches come before those inside an attachment. A code
    // cell with source hits at 3 and 9 and a hit in its output is ordered output, 3, 9, although
    // the output match was appended last.
    const auto rank = [](const EditorFindMatch& match) {
        return match.kind == EditorFindMatch::Kind::prose || match.kind == EditorFindMatch::Kind::element
            ? -1
            : match.range.location;
    };
    std::stable_sort(matches.begin(), matches.end(), [&](const EditorFindMatch& a, const EditorFindMatch& b) {
        if (a.location != b.location)
            return a.location < b.location;
        return rank(a) < rank(b);
    });
    return matches;
}

qsizetype chooseFindMatch(const QList<EditorFindMatch>& matches, int caret, std::optional<qsizetype> lastIndex,
    std::optional<FindDirection> direction)
{
    const qsizetype count = matches.size();
    // An empty list also gives 0, which is no valid index there, so the caller has to check for
    // matches itself.
    if (count == 0)
        return 0;
    bool continues = false;
    if (lastIndex.has_value() && *lastIndex >= 0 && *lastIndex < count) {
        const EditorFindMatch& last = matches.at(*lastIndex);
        // Matches inside one code cell or abstract share a location, so the caret cannot tell them
        // apart: with three hits in a cell at 40, looking for a location beyond 40 would skip the
        // other two. From such a match, or with the caret still on the last one, stepping goes by
        // index.
        continues = caret == last.location || last.kind == EditorFindMatch::Kind::code
            || last.kind == EditorFindMatch::Kind::abstract;
    }
    if (direction == FindDirection::next) {
        if (continues)
            return (*lastIndex + 1) % count;
        const auto after = std::find_if(
            matches.cbegin(), matches.cend(), [&](const EditorFindMatch& match) { return match.location > caret; });
        return after == matches.cend() ? 0 : after - matches.cbegin();
    }
    if (direction == FindDirection::previous) {
        // Adding count before the remainder keeps the value from going negative: from index 0 of 5
        // it gives 4.
        if (continues)
            return (*lastIndex + count - 1) % count;
        // Scanning from the end finds the nearest match before the caret; when there is none, the
        // search wraps to the last match.
        for (qsizetype i = count - 1; i >= 0; --i) {
            if (matches.at(i).location < caret)
                return i;
        }
        return count - 1;
    }
    // An empty direction equals neither enumerator and ends up here. The `>=` lets a match right
    // at the caret be chosen, where a step to the next one demands a location beyond it.
    const auto at = std::find_if(
        matches.cbegin(), matches.cend(), [&](const EditorFindMatch& match) { return match.location >= caret; });
    return at == matches.cend() ? 0 : at - matches.cbegin();
}

} // namespace lumivarka
