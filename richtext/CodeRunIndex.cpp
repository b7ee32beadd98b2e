/*
 * Lists the attachments, code cells and value pills of a text with their character positions. One
 * index hangs on each document as a child object: of() finds or creates it, each content change
 * raises its revision, and current() walks the text again only when the stored snapshot has an
 * older revision. Repeated calls between edits therefore share one snapshot.
 */
#include "richtext/CodeRunIndex.h"

#include "platform/RawEnum.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace lumivarka {

namespace {

// The expression is filled in even when the language is not recognised, so callers must go by the
// returned value.
std::optional<ComputeLanguage> pillLanguage(const QTextCharFormat& format, QString& expression)
{
    const std::optional<QString> named = stringAttribute(format, TextAttribute::paperValueExpression);
    const std::optional<QString> languageRaw = stringAttribute(format, TextAttribute::paperValueLanguage);
    if (!named || !languageRaw)
        return std::nullopt;
    expression = *named;
    return enumFromRawValue<ComputeLanguage>(*languageRaw);
}

} // namespace

CodeRunIndex::CodeRunIndex(QTextDocument* document)
    : QObject(document)
    , m_document(document)
{
    // Qt sends this signal for formatting changes too, so a changed pill attribute also outdates
    // the snapshot.
    connect(document, &QTextDocument::contentsChange, this, [this] { ++m_revision; });
}

CodeRunIndex& CodeRunIndex::of(const QTextDocument& document)
{
    if (auto* index = document.findChild<CodeRunIndex*>(QString(), Qt::FindDirectChildrenOnly))
        return *index;
    // The index is a child of the text, not a part of it: the text itself
    // is left as it is.
    return *new CodeRunIndex(const_cast<QTextDocument*>(&document)); // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

// A snapshot is replaced, never updated. A caller that holds one across an edit keeps it alive,
// but its positions belong to the earlier text.
std::shared_ptr<const CodeRunIndex::Snapshot> CodeRunIndex::current()
{
    if (m_snapshot != nullptr && m_snapshot->revision == m_revision)
        return m_snapshot;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->revision = m_revision;
    const AttachmentRegistry* registry = AttachmentRegistry::find(m_document);
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!isAttachmentFormat(format))
                continue;
            QString expression;
            const std::optional<ComputeLanguage> language = pillLanguage(format, expression);
            const std::shared_ptr<TextAttachment> attachment
                = registry != nullptr ? registry->attachment(format) : nullptr;
            auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
            // Neighbouring characters with equal formats form one fragment. One at 40 with length
            // 3 gives entries for 40, 41 and 42.
            for (int i = 0; i < fragment.length(); ++i) {
                const int position = fragment.position() + i;
                // Pills are read from the format alone, so they are listed even when the registry
                // has no attachment for it.
                if (language.has_value())
                    snapshot->pills.append(Pill{position, expression, *language, format});
                if (attachment == nullptr)
                    continue;
                snapshot->attachments.append(Attachment{position, format, attachment});
                // A cell is thus in both lists, at the same position.
                if (cell != nullptr)
                    snapshot->cells.append(Cell{position, cell});
            }
        }
    }
    m_snapshot = std::move(snapshot);
    return m_snapshot;
}

} // namespace lumivarka
