/*
 * Swaps block attachments of a styled text for the objects already placed in a live document
 * wherever both reduce to the same key string. The document is walked first and its attachments
 * are queued under their signatures; then each run of the fresh text may take the front of the
 * matching queue. Before the swap, carryRenderedState brings the old object up to date, so
 * signature and carried fields belong together: a field found in neither keeps its old value on
 * the adopted object.
 */
#include "elements/AttachmentAdoption.h"

#include "model/DocumentLanguage.h"
#include "platform/RawEnum.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"

#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include <deque>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The null character marks where one part ends: "ab", "c" and "a", "bc" give different keys, while
// plain concatenation would give "abc" for both.
QString joined(const QStringList& parts)
{
    return parts.join(QChar(u'\0'));
}

} // namespace

// The leading tag keeps kinds apart, so a figure and a code cell holding the same strings never
// share a key. Numbers and labels stay out of it, because a mere renumbering must not make an
// element count as changed.
std::optional<QString> adoptionSignature(const TextAttachment& attachment)
{
    if (const auto* figure = dynamic_cast<const FigureTextAttachment*>(&attachment)) {
        // A missing source still fills its place with an empty part.
        return joined({u"fig"_s, figure->figurePath, figure->figureAlt,
            figure->source.has_value() ? figure->source->comment() : QString()});
    }
    if (const auto* code = dynamic_cast<const CodeBlockTextAttachment*>(&attachment)) {
        return joined({u"code"_s, rawValue(code->language), code->source, code->linkedFileName.value_or(QString())});
    }
    if (const auto* table = dynamic_cast<const TableTextAttachment*>(&attachment)) {
        // Cells and rows get separators of their own so that the shape counts: one row of a and b
        // gives a, \x01, b, while two rows of one cell give a, \x02, b.
        QStringList rows;
        for (const QStringList& row : table->table.rows)
            rows.append(row.join(QChar(u'\x01')));
        const QString source = table->source.has_value()
            ? u"<!-- lumivarka-table: "_s + table->source->languageRaw + u' ' + table->source->variable + u" -->"_s
            : QString();
        return joined({u"tbl"_s, rows.join(QChar(u'\x02')), table->caption, source});
    }
    if (const auto* abstract = dynamic_cast<const AbstractTextAttachment*>(&attachment)) {
        // A raw language that matches no DocumentLanguage is keyed as English, so such an abstract
        // pairs with an English one of equal text.
        const DocumentLanguage language
            = enumFromRawValue<DocumentLanguage>(abstract->languageRaw).value_or(DocumentLanguage::english);
        return joined({u"abs"_s, rawValue(language), abstract->contentMarkdown});
    }
    return std::nullopt;
}

void carryRenderedState(const TextAttachment& fresh, TextAttachment& adopted)
{
    if (const auto* figure = dynamic_cast<const FigureTextAttachment*>(&fresh)) {
        if (auto* to = dynamic_cast<FigureTextAttachment*>(&adopted)) {
            to->figureNumber = figure->figureNumber;
            to->referenceLabel = figure->referenceLabel;
            to->captionStyle = figure->captionStyle;
            to->elementID = figure->elementID;
        }
    } else if (const auto* code = dynamic_cast<const CodeBlockTextAttachment*>(&fresh)) {
        if (auto* to = dynamic_cast<CodeBlockTextAttachment*>(&adopted)) {
            to->equationNumber = code->equationNumber;
            to->equationLabel = code->equationLabel;
            to->elementID = code->elementID;
        }
    } else if (const auto* table = dynamic_cast<const TableTextAttachment*>(&fresh)) {
        if (auto* to = dynamic_cast<TableTextAttachment*>(&adopted)) {
            to->number = table->number;
            to->referenceLabel = table->referenceLabel;
            to->captionStyle = table->captionStyle;
            to->elementID = table->elementID;
        }
    } else if (const auto* abstract = dynamic_cast<const AbstractTextAttachment*>(&fresh)) {
        if (auto* to = dynamic_cast<AbstractTextAttachment*>(&adopted)) {
            to->labels = abstract->labels;
            to->theme = abstract->theme;
            to->references = abstract->references;
            to->media = abstract->media;
            to->computeCache = abstract->computeCache;
            to->supplements = abstract->supplements;
            to->citationSuffixes = abstract->citationSuffixes;
        }
    }
}

void adoptAttachments(const QTextDocument& current, StyledText& fresh)
{
    if (current.isEmpty() || fresh.isEmpty())
        return;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&current);
    if (registry == nullptr)
        return;

    // One queue per signature: filling at the back and taking from the front pairs the first twin
    // with the first, the second with the second.
    QHash<QString, std::deque<std::shared_ptr<TextAttachment>>> pool;
    for (QTextBlock block = current.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!isAttachmentFormat(format))
                continue;
            // Every character of a fragment names the same attachment.
            std::shared_ptr<TextAttachment> attachment = registry->attachment(format);
            if (attachment == nullptr)
                continue;
            if (const std::optional<QString> signature = adoptionSignature(*attachment)) {
                // Neighbouring characters of equal format form one fragment, so a fragment of
                // length 2 stands for two placements and is queued twice.
                for (int i = 0; i < fragment.length(); ++i)
                    pool[*signature].push_back(attachment);
            }
        }
    }
    if (pool.isEmpty())
        return;

    fresh.forEachRun([&pool](StyledRun& run) {
        if (run.attachment == nullptr || run.length != 1)
            return;
        const std::optional<QString> signature = adoptionSignature(*run.attachment);
        if (!signature.has_value())
            return;
        auto found = pool.find(*signature);
        // A used-up queue stays in the hash. With two twins in the document and three in the fresh
        // text, the third finds its queue empty and keeps its new object.
        if (found == pool.end() || found->empty())
            return;
        std::shared_ptr<TextAttachment> adopted = found->front();
        found->pop_front();
        // Must run before the assignment below, which makes the run let go of the fresh object
        // that the values are read from.
        carryRenderedState(*run.attachment, *adopted);
        run.attachment = std::move(adopted);
    });
}

void ElementAttachmentAdopter::adoptAttachments(const QTextDocument& current, StyledText& rendered)
{
    // The qualified name matters: unqualified, the call would find this member itself and recurse
    // without end.
    lumivarka::adoptAttachments(current, rendered);
}

} // namespace lumivarka
