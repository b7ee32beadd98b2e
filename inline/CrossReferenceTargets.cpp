/*
 * Finds the numbered elements in a rich text document, offers them together with the supplements
 * as reference targets, and writes an id onto an element on request. Reading goes fragment by
 * fragment: the character format holds the number, and the attachment registry leads from the
 * format to the element object. Gathering targets leaves the document untouched, even where it
 * makes up ids. Only giveElementID() edits, and it first checks that the element is still where
 * the caller says, because an edit in between can make a position stale.
 */
#include "inline/CrossReferenceTargets.h"

#include "editor/BlockElements.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "manuscript/ElementID.h"
#include "model/LanguageLabels.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <type_traits>

namespace lumivarka {

namespace {

// Calls `visit` with the position and format of every attachment character.
template <typename Visit>
void forEachAttachmentCharacter(const QTextDocument& text, Visit&& visit)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isAttachmentFormat(fragment.charFormat()))
                continue;
            // Neighbouring characters of equal format share one fragment, so a fragment can hold
            // several attachment characters and each needs its own visit. A fragment at position
            // 10 that holds two of them gives 10 and 11.
            const QString characters = fragment.text();
            for (int i = 0; i < characters.size(); ++i)
                if (characters[i] == QChar::ObjectReplacementCharacter)
                    visit(fragment.position() + i, fragment.charFormat());
        }
}

} // namespace

QList<CrossReferenceElement> crossReferenceElements(const QTextDocument& text)
{
    QList<CrossReferenceElement> elements;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&text);
    // Without a registry no format can be led back to its element.
    if (registry == nullptr)
        return elements;
    forEachAttachmentCharacter(text, [&](int position, const QTextCharFormat& format) {
        const std::shared_ptr<TextAttachment> attachment = registry->attachment(format);
        if (attachment == nullptr)
            return;
        const std::optional<QString> attributeID = stringAttribute(format, TextAttribute::paperElementID);
        // Starts as a figure with the attribute's id. The branches below fill in the number and,
        // where needed, correct the kind and the id; a character that fits none of them is
        // dropped.
        CrossReferenceElement element{TextRange{position, 1}, ReferenceKind::figure, 0, attributeID, attachment};
        // A number counts only together with the attachment kind it belongs to. If the pair does
        // not match, the next one is tried, so a stray figure number on a table does not hide the
        // table's own number.
        if (const auto number = intAttribute(format, TextAttribute::paperFigureNumber);
            number && attachment->kind() == AttachmentKind::figure) {
            element.number = *number;
        } else if (const auto tableNumber = intAttribute(format, TextAttribute::paperTableNumber);
                   tableNumber && attachment->kind() == AttachmentKind::table) {
            element.kind = ReferenceKind::table;
            element.number = *tableNumber;
            if (const auto& own = static_cast<const TableTextAttachment&>(*attachment).elementID)
                element.id = own;
        } else if (const auto equationNumber = intAttribute(format, TextAttribute::paperEquationNumber);
                   equationNumber && attachment->kind() == AttachmentKind::codeBlock) {
            element.kind = ReferenceKind::equation;
            element.number = *equationNumber;
            if (const auto& own = static_cast<const CodeBlockTextAttachment&>(*attachment).elementID)
                element.id = own;
        } else {
            return;
        }
        elements.append(std::move(element));
    });
    return elements;
}

// Looks at the format of each fragment, not just those of attachments, and without a registry
// still gathers the attribute values. Where an element's own id and its attribute differ, both
// count as used, since a new id must clash with neither.
QSet<QString> usedElementIDsInText(const QTextDocument& text)
{
    QSet<QString> used;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&text);
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (const std::optional<QString> id = stringAttribute(format, TextAttribute::paperElementID))
                used.insert(*id);
            if (registry == nullptr || !isAttachmentFormat(format))
                continue;
            const std::shared_ptr<TextAttachment> attachment = registry->attachment(format);
            if (attachment == nullptr)
                continue;
            if (attachment->kind() == AttachmentKind::table) {
                if (const auto& id = static_cast<const TableTextAttachment&>(*attachment).elementID)
                    used.insert(*id);
            } else if (attachment->kind() == AttachmentKind::codeBlock) {
                if (const auto& id = static_cast<const CodeBlockTextAttachment&>(*attachment).elementID)
                    used.insert(*id);
            }
        }
    return used;
}

CrossReferenceTargets crossReferenceTargets(
    const QTextDocument& text, const QList<Supplement>& supplements, const DocumentLabels& labels)
{
    CrossReferenceTargets result;
    // The ids of the whole text are gathered before the first new one is made. Otherwise an early
    // element without an id could be given one that a later element already carries.
    QSet<QString> used = usedElementIDsInText(text);
    for (const CrossReferenceElement& element : crossReferenceElements(text)) {
        QString id;
        if (element.id.has_value()) {
            id = *element.id;
        } else {
            id = newElementID(element.kind, used);
            // Reserves the id at once, so that the next element of this kind without an id is not
            // offered under the same one.
            used.insert(id);
        }
        const QString kind = labels.kindName(element.kind);
        // If two elements carry the same id, both appear in the list of targets, but the hash
        // keeps the later one, since insert() replaces.
        result.elements.insert(id, element);
        result.targets.append(CrossReferenceTarget{id, kind, kind + u' ' + QString::number(element.number)});
    }
    const SupplementLabels& names = supplementLabels(labels.language);
    const QString noun = labels.abbreviated ? names.abbreviation : names.noun;
    // A supplement's number is its place in the list counted from 1, so with the noun "Supplement"
    // the second one reads "Supplement 2". Supplements get no entry in `elements`, which holds
    // elements of the text only.
    for (qsizetype i = 0; i < supplements.size(); ++i)
        result.targets.append(
            CrossReferenceTarget{supplements[i].anchor(), noun, noun + u' ' + QString::number(i + 1)});
    return result;
}

// The checks all come before the edit, so a refusal by one of them leaves the text as it was.
// After them the result is that of the editor's replacement.
bool giveElementID(MarkdownTextViewCoordinator& coordinator, int location,
    const std::shared_ptr<TextAttachment>& attachment, const QString& id)
{
    const QTextDocument& document = coordinator.core().document();
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (attachment == nullptr || registry == nullptr || location < 0 || location >= textLength(document))
        return false;
    QTextCharFormat format = characterFormatAt(document, location);
    // The object itself is compared, not its content or id: a position that now holds another
    // element is refused.
    if (registry->attachment(format) != attachment)
        return false;
    // A copy, not the element changed in place: the steps that hold the
    // element as it was must bring it back without the id.
    const auto named = [&id](const auto& element) {
        // The type is taken from the pointer passed in, so the copy is of the figure, table or
        // code block class and keeps that class's own fields. This is why the casts below come
        // before the copying.
        auto fresh = std::make_shared<std::remove_cvref_t<decltype(*element)>>(*element);
        fresh->elementID = id;
        // The copy must not take over a request for focus from the original.
        fresh->wantsInitialFocus = false;
        return std::shared_ptr<TextAttachment>(std::move(fresh));
    };
    std::shared_ptr<TextAttachment> copy;
    if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment))
        copy = named(figure);
    else if (auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment))
        copy = named(table);
    else if (auto code = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment))
        copy = named(code);
    else
        return false;
    // The id goes into both the character format and the copy, the two places it is read from
    // above. The format's other attributes stay, among them the element's number.
    setAttribute(format, TextAttribute::paperElementID, id);
    const StyledText character
        = StyledText::attachmentCharacter(std::move(copy), format, paragraphFormatAt(document, location));
    return coordinator.replaceProgrammatically(location, 1, character);
}

} // namespace lumivarka
