/*
 * Turns Markdown into styled text and puts it into the one QTextDocument the core owns. A render
 * runs in a fixed order: attachment handlers for the current theme, the reader with the core's
 * public inputs, the citation suffixes, optional adoption of existing attachments, then
 * replacement of the whole text. A caller that has done the reading itself enters at
 * completedRendering(), so both ways share the suffix step.
 */
#include "editor/MarkdownTextCore.h"

#include "editor/PaperDocumentLayout.h"
#include "editor/StyledRange.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/CitationChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"

#include <QHash>
#include <QTextDocument>

namespace lumivarka {

MarkdownTextCore::MarkdownTextCore()
    : m_document(std::make_unique<QTextDocument>())
{
    m_document->setUndoRedoEnabled(false);
    PaperDocumentLayout::install(*m_document);
    installHandlersIfNeeded();
}

MarkdownTextCore::~MarkdownTextCore() = default;

void MarkdownTextCore::installHandlersIfNeeded()
{
    // The theme is a public field that anyone may assign, so a change is noticed only here, by
    // value. The first call finds no stored theme and so installs.
    if (m_handlerTheme == theme)
        return;
    // Handlers draw with the theme they were made with; the ones of an
    // earlier theme go once the new ones are registered.
    const QList<AttachmentObjectHandler*> earlier = m_document->findChildren<AttachmentObjectHandler*>();
    // The earlier handlers were listed before this call, so the new ones are not among them and
    // the deletion below leaves them alone.
    installAttachmentHandlers(*m_document, theme);
    qDeleteAll(earlier);
    m_handlerTheme = theme;
}

StyledText MarkdownTextCore::renderedText(const QString& markdown)
{
    return completedRendering(
        markdown, MarkdownRichText::read(markdown, theme, references, media, computeCache, supplements));
}

StyledText MarkdownTextCore::completedRendering(const QString& markdown, MarkdownRichText::ReadResult read)
{
    renderingSimplified = read.simplified;
    StyledText text = std::move(read.text);
    // The map is replaced, not merged: a key missing from the new one gets the empty suffix, and
    // its chips lose the one they had.
    citationSuffixes = m_citationSuffixSource != nullptr
        ? m_citationSuffixSource->citationSuffixes(markdown, references)
        : QMap<QString, QString>{};
    applyCitationSuffixes(text, citationSuffixes, references, theme);
    return text;
}

void MarkdownTextCore::renderMarkdown(const QString& markdown, bool adoptsAttachments, const QString* changedFrom)
{
    installHandlersIfNeeded();
    StyledText text = renderedText(markdown);
    if (changedFrom != nullptr)
        MarkdownRichText::forgetChangedSources(text, *changedFrom);
    // Adoption needs the old attachments still in the document, so it comes before the replacement
    // that removes them. With either text empty there is nothing to hand over.
    if (adoptsAttachments && m_attachmentAdopter != nullptr && !text.isEmpty() && !m_document->isEmpty())
        m_attachmentAdopter->adoptAttachments(*m_document, text);
    replaceStyled(*m_document, 0, textLength(*m_document), text);
}

std::optional<QTextCursor> MarkdownTextCore::textRange(int location, int length) const
{
    // A range may end exactly at the text's end: with a text length of 10, location 7 and length 3
    // give a cursor, length 4 gives none.
    if (location < 0 || length < 0 || location + length > textLength(*m_document))
        return std::nullopt;
    QTextCursor cursor(m_document.get());
    cursor.setPosition(location);
    cursor.setPosition(location + length, QTextCursor::KeepAnchor);
    return cursor;
}

// Works in two passes, recording the new chips first and swapping them in afterwards, so the run
// list does not change while it is walked.
void applyCitationSuffixes(StyledText& text, const QMap<QString, QString>& suffixes, const QList<Reference>& references,
    const PaperTheme& theme)
{
    struct Replacement {
        qsizetype runIndex = 0;
        qsizetype position = 0;
        StyledText chip;
    };
    QList<Replacement> replacements;
    // Chips of one key and paragraph kind share their chip and format.
    QHash<std::pair<QString, int>, StyledText> made;
    qsizetype position = 0;
    const QList<StyledRun>& runs = text.runs();
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const StyledRun& run = runs[i];
        if (run.attachment != nullptr) {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(run.attachment))
                abstract->citationSuffixes = suffixes;
            const std::optional<QString> key = stringAttribute(run.format, TextAttribute::paperCitationKey);
            if (key.has_value()) {
                const QString wanted = suffixes.value(*key);
                const QString current
                    = stringAttribute(run.format, TextAttribute::paperCitationYearSuffix).value_or(QString());
                if (current != wanted) {
                    const std::optional<qint64> level = intAttribute(run.paragraph, TextAttribute::paperHeadingLevel);
                    // Outside headings the level counts as -1, so one key cited in body text and
                    // in a level 1 heading makes two entries, (key, -1) and (key, 1).
                    const std::pair<QString, int> madeKey{*key, level.has_value() ? int(*level) : -1};
                    auto known = made.constFind(madeKey);
                    if (known == made.constEnd())
                        known = made.insert(madeKey,
                            makeCitationChip(*key, references, wanted, theme,
                                level.has_value() ? std::optional<int>(int(*level)) : std::nullopt));
                    // A copy, because the paragraph set next belongs to this run alone and the
                    // cached chip may serve other paragraphs.
                    StyledText chip = *known;
                    // The chip stays in its paragraph, whose attributes it must not change.
                    chip.forEachRun([&](StyledRun& chipRun) { chipRun.paragraph = run.paragraph; });
                    replacements.append({i, position, std::move(chip)});
                }
            }
        }
        position += run.length;
    }
    // One chip character replaces one chip character, so the recorded runs
    // and positions stay valid.
    for (const Replacement& replacement : replacements)
        text.replaceAttachmentRun(replacement.runIndex, replacement.position, replacement.chip);
}

} // namespace lumivarka
