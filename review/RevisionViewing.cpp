/*
 * Holds the saved version being viewed, if there is one, and derives the rest from it on request:
 * its text, its author's name and its restoring. A version stores encoded heads instead of text,
 * so revisionText decodes them and asks the document's CRDT store for the text at that point.
 * displayText is a separate path that renders Markdown and puts words in place of embedded
 * elements, ready for a comparison. Restoring goes through the editor's coordinator and ends the
 * viewing.
 */
#include "review/RevisionViewing.h"

#include "document/PaperDocument.h"
#include "document/VersionHistory.h"
#include "editor/EditingRoad.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/PreferencesStore.h"
#include "review/CommentAuthors.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"

#include <QApplication>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace lumivarka {

RevisionViewing::RevisionViewing(PaperDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
}

void RevisionViewing::setViewingRevision(const std::optional<SavedRevision>& revision)
{
    // Setting the same version again, or clearing when nothing is viewed, emits no signal, so
    // callers may clear freely.
    if (revision == m_viewing)
        return;
    m_viewing = revision;
    Q_EMIT viewingRevisionChanged();
}

std::optional<QString> RevisionViewing::revisionText(const PaperDocument& document, const SavedRevision& revision)
{
    // Base64 text with anything outside the alphabet (white space too) is no heads.
    for (const QChar c : revision.headsBase64)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'/' && c != u'=')
            return std::nullopt;
    // The loop has let through ASCII only, so toLatin1 loses nothing. Bad padding still fails here
    // instead of giving a partial result.
    const auto heads
        = QByteArray::fromBase64Encoding(revision.headsBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The heads must come in whole units of 32 bytes, at least one: 64 bytes pass, while 40 or
    // none yield no text.
    if (!heads || heads.decoded.isEmpty() || heads.decoded.size() % 32 != 0)
        return std::nullopt;
    return document.crdtStore().textAtHeads(heads.decoded);
}

std::optional<QString> RevisionViewing::viewedText() const
{
    if (!m_viewing.has_value() || m_document == nullptr)
        return std::nullopt;
    // Looked up anew at each call and not cached, so a caller that needs the text twice should
    // keep the result.
    return revisionText(*m_document, *m_viewing);
}

namespace {

// Declared ahead because elementText and shownText call each other: an abstract's content is
// rendered by the same function as the text around it.
QString shownText(const QString& markdown, bool insideAbstract);

// What an embedded element says in words, so that a comparison shows a
// changed citation, formula or table instead of a gap.
QString elementText(const TextAttachment& attachment, const QTextCharFormat& format, bool insideAbstract)
{
    switch (attachment.kind()) {
    case AttachmentKind::inlineChip:
        return static_cast<const InlineChipAttachment&>(attachment).label;
    case AttachmentKind::math: {
        const auto& math = static_cast<const MathTextAttachment&>(attachment);
        // Inline formulas keep their dollar signs, so x inside a sentence reads "$x$"; a block
        // formula stands bare.
        return math.isBlock ? math.latex : u'$' + math.latex + u'$';
    }
    case AttachmentKind::codeBlock:
        return static_cast<const CodeBlockTextAttachment&>(attachment).source;
    case AttachmentKind::figure: {
        const auto& figure = static_cast<const FigureTextAttachment&>(attachment);
        // Label "Fig.", number 2 and alt text "Cells" give "Fig. 2: Cells"; without alt text the
        // colon goes too. Tables follow the same pattern with their caption.
        QString text = figure.referenceLabel + u' ' + QString::number(figure.figureNumber);
        if (!figure.figureAlt.isEmpty())
            text += u": "_s + figure.figureAlt;
        return text;
    }
    case AttachmentKind::table: {
        const auto& table = static_cast<const TableTextAttachment&>(attachment);
        QString text = table.referenceLabel + u' ' + QString::number(table.number);
        if (!table.caption.isEmpty())
            text += u": "_s + table.caption;
        // Each row takes its own line, cells joined by " | ", so a changed cell shows up as
        // changed words.
        for (const QStringList& row : table.table.rows)
            text += u'\n' + row.join(u" | "_s);
        return text;
    }
    case AttachmentKind::abstract: {
        // An abstract is rendered once; whatever its text holds is not
        // rendered again, so no text nests the rendering deeper.
        const QString& content = static_cast<const AbstractTextAttachment&>(attachment).contentMarkdown;
        return insideAbstract ? content : shownText(content, true);
    }
    case AttachmentKind::picture:
        // The alt text of a picture is stored in the character format at its position, not in the
        // attachment.
        return stringAttribute(format, TextAttribute::paperImageAlt).value_or(QString());
    }
    // A kind without a case above adds no words and simply disappears from the shown text.
    return QString();
}

// Copies the plain text up to each attachment, puts the element's words in place of its one
// character and goes on behind it. For "a", a chip labelled "[1]" at position 1, then "b": "a" and
// "[1]" are added, copied becomes 2, and the tail makes "a[1]b".
QString shownText(const QString& markdown, bool insideAbstract)
{
    const std::unique_ptr<QTextDocument> rendered
        = MarkdownRichText::attributedString(markdown, PaperTheme::standard(), {}, {}, ComputeCache{}, {});
    if (rendered == nullptr)
        return QString();
    // Plain text keeps one character per position of the document.
    const QString plain = rendered->toPlainText();
    QString text;
    text.reserve(plain.size());
    qsizetype copied = 0;
    forEachAttachment(*rendered,
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat&,
            const std::shared_ptr<TextAttachment>& attachment) {
            // A position already passed, or one beyond the text, is skipped; the slice below would
            // otherwise get a negative length or run past the end.
            if (position < copied || position >= plain.size())
                return;
            text += QStringView(plain).sliced(copied, position - copied);
            text += elementText(*attachment, format, insideAbstract);
            copied = position + 1;
        });
    text += QStringView(plain).sliced(copied);
    // Drops object characters that are still left, such as one within an element's own words.
    text.remove(QChar(0xFFFC));
    return text;
}

} // namespace

QString RevisionViewing::displayText(const QString& markdown)
{
    return shownText(markdown, false);
}

QString RevisionViewing::authorName() const
{
    if (!m_viewing.has_value() || m_document == nullptr)
        return QString();
    const HistoryContext context = commentAuthors::historyContext(*m_document);
    return authorDisplayName(m_viewing->authorID, context, m_document->participants(), PreferencesStore::standard());
}

bool RevisionViewing::restore(MarkdownTextView* editor, bool isEditable)
{
    // The text is copied out first, so neither the edit nor clearing the viewed version below can
    // affect it.
    const std::optional<QString> text = viewedText();
    // Everything is checked before the first change: on refusal there is a beep, the paper is
    // untouched and the version stays in view.
    if (!text.has_value() || !isEditable || editor == nullptr || editor->coordinator() == nullptr
        || m_document == nullptr) {
        QApplication::beep();
        return false;
    }
    // Comes before manuscript() is read, so that the comparison uses what the document holds after
    // the flush.
    m_document->requestEditorFlush();
    // When the text is already the same no undo step is made, yet the viewing still ends and the
    // result is true.
    if (*text != m_document->manuscript())
        editor->coordinator()->road().applyMarkdownUndo(*text, {0, 0}, u"Restore Version"_s);
    setViewingRevision(std::nullopt);
    return true;
}

} // namespace lumivarka
