/*
 * Works out the year suffixes from the keys cited in the whole document, stores them in the core,
 * then brings the chips and abstracts that show older ones into line. One walk over the
 * attachments only queues what is stale; the edits follow once it has ended, so the text doesn't
 * change under the iteration. Chips are replaced before abstracts are updated.
 */
#include "editor/CitationSuffixRefresh.h"

#include "editor/BlockElements.h"
#include "editor/EmbeddedElementContainer.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/StyledRange.h"
#include "references/InTextCitations.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CitationChip.h"
#include "richtext/TextAttributes.h"

#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

#include <utility>
#include <vector>

namespace lumivarka {

namespace {

// Citations in the running text are found by the key on their character format. Those inside an
// abstract are in its Markdown, out of reach of the fragment loop, so a second pass parses them. A
// key cited twice counts once.
QSet<QString> citedKeys(const QTextDocument& document)
{
    QSet<QString> keys;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (const std::optional<QString> key
                = stringAttribute(it.fragment().charFormat(), TextAttribute::paperCitationKey))
                keys.insert(*key);
        }
    }
    forEachAttachment(document,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& attachment) {
            if (const auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment)) {
                const QStringList inside = CitationFormatter::citedKeys(abstract->contentMarkdown);
                keys.unite(QSet<QString>(inside.begin(), inside.end()));
            }
        });
    return keys;
}

// A missing level and a level of 0 or less both give none, which leaves 0 free to stand for body
// text in the chip cache.
std::optional<int> headingLevelOf(const QTextBlockFormat& paragraph)
{
    const std::optional<qint64> level = intAttribute(paragraph, TextAttribute::paperHeadingLevel);
    return level.has_value() && *level > 0 ? std::optional<int>(int(*level)) : std::nullopt;
}

} // namespace

void refreshCitationSuffixes(MarkdownTextViewCoordinator& coordinator)
{
    if (coordinator.textView() == nullptr)
        return;
    MarkdownTextCore& core = coordinator.core();
    QTextDocument& document = core.document();

    const QSet<QString> keys = citedKeys(document);
    const QMap<QString, QString> suffixes
        = CitationFormatter::yearSuffixes(QStringList(keys.begin(), keys.end()), core.references);
    core.citationSuffixes = suffixes;

    struct Replacement {
        int position = 0;
        StyledText chip;
    };
    std::vector<Replacement> chips;
    // Chips of one key and paragraph kind share their chip and format.
    QHash<std::pair<QString, int>, StyledText> made;
    // Holding the shared pointer keeps each abstract alive while the chips are replaced.
    std::vector<std::pair<int, std::shared_ptr<AbstractTextAttachment>>> abstracts;
    forEachAttachment(document,
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment)) {
                // The whole map is compared, so an abstract is refreshed even when the changed
                // letter belongs to a key it doesn't cite.
                if (abstract->citationSuffixes != suffixes)
                    abstracts.emplace_back(position, std::move(abstract));
                return;
            }
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (!key.has_value())
                return;
            // No entry and no attribute both read as an empty string. A chip showing "a" whose key
            // has dropped out of the map compares "a" with "" and is replaced; one without a
            // letter is left alone.
            const QString wanted = suffixes.value(*key);
            if (stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(QString()) == wanted)
                return;
            const std::optional<int> level = headingLevelOf(paragraph);
            auto known = made.constFind({*key, level.value_or(0)});
            if (known == made.constEnd())
                known = made.insert(
                    {*key, level.value_or(0)}, makeCitationChip(*key, core.references, wanted, core.theme, level));
            // A copy, since the cached chip also serves other paragraphs whose formats may differ.
            StyledText chip = *known;
            // The chip must not restyle the paragraph it sits in.
            chip.forEachRun([&](StyledRun& run) { run.paragraph = paragraph; });
            chips.push_back({position, std::move(chip)});
        });
    // One character for one: the queued positions stay valid.
    for (const Replacement& replacement : chips)
        replaceStyled(document, replacement.position, 1, replacement.chip);

    for (const auto& [position, abstract] : abstracts) {
        // Set before the view refreshes from the attachment, and kept even where no container is
        // found.
        abstract->citationSuffixes = suffixes;
        if (auto* container = dynamic_cast<EmbeddedElementContainer*>(coordinator.elementContainerAt(position)))
            container->refreshFromAttachment();
    }
}

} // namespace lumivarka
