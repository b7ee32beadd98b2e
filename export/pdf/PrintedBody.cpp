#include "export/pdf/PrintedBody.h"

#include "export/pipeline/CitationExport.h"
#include "export/pipeline/CrossReferences.h"
#include "manuscript/ProtectedSpans.h"
#include "markdown/Document.h"
#include "markdown/DocumentChanges.h"
#include "markdown/QtText.h"
#include "markdown/Walker.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {

namespace {

using markdown::Node;
using markdown::NodeKind;

// The words the preparation writes, for the text of the parse.
class BodyWords {
public:
    BodyWords(const DocumentExporter::PreparedParts& parts, const PaperSettings& settings)
        : m_settings(settings)
        , m_numbers(parts.numbers)
        , m_citations(parts.reading.keys, settings.references, runRenderer(settings), {}, runRenderer(settings))
    {
    }

    // A run of text (the payloads of formulas kept for the reader).
    QString run(const QString& text)
    {
        const QChar open(internal::payloadOpen);
        if (!text.contains(open) && !text.contains(u"[@"_s) && !text.contains(u"[#"_s))
            return text;
        QString out;
        out.reserve(text.size());
        for (const DocumentExporter::BodyWriting::Piece& piece : m_citations.citedPieces(text)) {
            if (piece.markup)
                out += asParsed(DocumentExporter::withUnresolvedCitationKeys(piece.text));
            else
                out += referencesWritten(piece.text);
        }
        return out;
    }

    // Code and HTML, which the preparation changes as it changes text, but
    // whose words are not read as Markdown.
    QString verbatim(const QString& literal)
    {
        QString text = internal::restorePayloads(literal);
        if (text.contains(u"[@"_s))
            text = m_citations.cited(text);
        text = DocumentExporter::resolveCrossReferences(text, m_numbers, m_settings, false);
        return DocumentExporter::withUnresolvedCitationKeys(text);
    }

private:
    static CitationFormatter::RunRenderer runRenderer(const PaperSettings& settings)
    {
        return [settings](const QList<CitationFormatter::RunItem>& items) {
            return DocumentExporter::renderCitationRun(items, settings);
        };
    }

    // A piece of text with its references, held as payloads, written out and
    // its citations left unmatched shown by their keys.
    QString referencesWritten(const QString& piece)
    {
        QString out;
        qsizetype at = 0;
        while (at < piece.size()) {
            const qsizetype open = piece.indexOf(QChar(internal::payloadOpen), at);
            const qsizetype close = open < 0 ? -1 : piece.indexOf(QChar(internal::payloadClose), open + 1);
            if (close < 0) {
                out += unmatchedKeys(piece.sliced(at));
                break;
            }
            out += unmatchedKeys(piece.sliced(at, open - at));
            const QStringView payload = QStringView(piece).sliced(open + 1, close - open - 1);
            if (payload.startsWith(u'#')) {
                const QString written = u"[#"_s + internal::decodePayload(payload.sliced(1)) + u']';
                out += asParsed(DocumentExporter::resolveCrossReferences(written, m_numbers, m_settings, false));
            } else {
                out += QStringView(piece).sliced(open, close - open + 1);
            }
            at = close + 1;
        }
        return out;
    }

    QString unmatchedKeys(const QString& text)
    {
        if (!text.contains(u"[@"_s))
            return text;
        QString out;
        qsizetype copied = 0;
        for (const QRegularExpressionMatch& match : DocumentExporter::unresolvedCitation().globalMatch(text)) {
            out += QStringView(text).sliced(copied, match.capturedStart() - copied);
            out += asParsed(u'[' + match.captured(1) + u"?]"_s);
            copied = match.capturedEnd();
        }
        out += QStringView(text).sliced(copied);
        return out;
    }

    // Words put into the text as the parser reads them in the prepared text:
    // with typographic quotes and dashes. A piece that reads as more than
    // plain text (never a citation or a label) is kept as written.
    QString asParsed(const QString& words)
    {
        if (words.isEmpty())
            return words;
        if (const auto found = m_parsedWords.constFind(words); found != m_parsedWords.cend())
            return *found;
        QString result = words;
        if (const auto parsed = markdown::parse(words)) {
            const Node paragraph = parsed->root().firstChild();
            bool plain = !paragraph.isNull() && paragraph.kind() == NodeKind::paragraph && paragraph.next().isNull();
            QString joined;
            for (Node child = plain ? paragraph.firstChild() : Node(); !child.isNull(); child = child.next()) {
                plain = plain && child.kind() == NodeKind::text;
                joined += markdown::toQString(child.literal());
            }
            // The blanks around the words are no part of a paragraph.
            if (plain) {
                qsizetype lead = 0;
                while (lead < words.size() && words[lead] == u' ')
                    ++lead;
                qsizetype trail = 0;
                while (trail < words.size() - lead && words[words.size() - 1 - trail] == u' ')
                    ++trail;
                result = words.first(lead) + joined + words.last(trail);
            }
        }
        m_parsedWords.insert(words, result);
        return result;
    }

    const PaperSettings& m_settings;
    const QMap<QString, int>& m_numbers;
    DocumentExporter::BodyWriting m_citations;
    QHash<QString, QString> m_parsedWords;
};

} // namespace

QList<markdown::Node> printedBody(DocumentExporter::PreparedParts& parts, const PaperSettings& settings)
{
    markdown::Document& parse = *parts.reading.parse;
    // One node per run of text, as the preparation formats a citation
    // written across the parser's bracket nodes in one piece.
    markdown::joinTextRuns(parse);
    BodyWords words(parts, settings);
    QList<Node> blocks;
    QList<std::pair<Node, QString>> headings;
    for (const Node block : parse.root().children()) {
        if (!parts.reading.isBody(block))
            continue;
        blocks.append(block);
        if (block.kind() == NodeKind::heading) {
            if (const QString number = parts.body.sectionNumber(block); !number.isEmpty())
                headings.append({block, number});
        }
        markdown::Walker walker(block);
        while (const std::optional<markdown::WalkEvent> event = walker.next()) {
            if (!event->entering)
                continue;
            const Node node = event->node;
            switch (node.kind()) {
            case NodeKind::text: {
                const QString text = markdown::toQString(node.literal());
                if (const QString written = words.run(text); written != text)
                    markdown::setLiteral(parse, node, written.toStdString());
                break;
            }
            case NodeKind::code:
            case NodeKind::codeBlock:
            case NodeKind::htmlBlock:
            case NodeKind::htmlInline: {
                const QString literal = markdown::toQString(node.literal());
                if (const QString written = words.verbatim(literal); written != literal)
                    markdown::setLiteral(parse, node, written.toStdString());
                break;
            }
            default:
                break;
            }
        }
    }
    // The number goes before the heading's words, as "## 1.2 Title" reads,
    // and alone where there are none.
    for (const auto& [heading, number] : headings)
        markdown::prependText(parse, heading, (heading.firstChild().isNull() ? number : number + u' ').toStdString());
    return blocks;
}

} // namespace lumivarka::pdf
