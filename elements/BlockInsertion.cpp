/*
 * Builds a new attachment for a figure, code cell or table, fills in its provisional number and
 * theme labels, and sends it through insertElement, the one place that changes the text. There the
 * element replaces the selection, and only then follow renumbering, caret, mirroring and the
 * Markdown sync. Numbers are counted from the selection as it stands before that replacement, so
 * they must be taken before insertElement runs. The coordinator is held weakly, which is why the
 * entry points test it each time.
 */
#include "elements/BlockInsertion.h"

#include "editor/ControllerMirroring.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "elements/FigureElementText.h"
#include "model/ReferenceKind.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"

#include <QTextBlock>
#include <QTextDocument>

namespace lumivarka {

using namespace Qt::StringLiterals;

ElementBlockInsertion::ElementBlockInsertion(MarkdownTextViewCoordinator* coordinator)
    : m_coordinator(coordinator)
{
}

// Walks the document from its start up to the selection and counts what carries the key, narrowed
// to one value when equalTo is given. With two latex cells and one cell of another language before
// the selection, asking for "latex" gives 3. The coordinator and its text view are used unchecked,
// so callers test both first.
qint64 ElementBlockInsertion::provisionalNumber(int key, const QString& equalTo) const
{
    const int before = m_coordinator->textView()->selection().location;
    qint64 count = 0;
    if (before <= 0)
        return 1;
    const QTextDocument& document = m_coordinator->core().document();
    for (QTextBlock block = document.begin(); block.isValid() && block.position() < before; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragments come in text order, so the first one at or past the selection ends the
            // search in this block.
            if (fragment.position() >= before)
                break;
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(key))
                continue;
            // Each attachment character is an element of its own, so adjacent ones merged into one
            // fragment count by its length. Other text carrying the key counts once, however long
            // it is.
            if (equalTo.isEmpty() || format.stringProperty(key) == equalTo)
                count += isAttachmentFormat(format) ? fragment.length() : 1;
        }
    }
    return count + 1;
}

bool ElementBlockInsertion::insertElement(const StyledText& element, bool bodyTypingAfter)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return false;
    PaperColumnTextView& view = *m_coordinator->textView();
    const QTextDocument& document = m_coordinator->core().document();
    const TextRange selection = view.selection();
    const AttributeSet body = m_coordinator->inputs().bodyTextAttributes();

    StyledText wrapped;
    // At the start of the text or right after a line break the element already begins a paragraph;
    // another break would leave an empty line above it.
    if (selection.location > 0 && characterAt(document, selection.location - 1) != u'\n')
        wrapped.append(u"\n", body.character, body.paragraph);
    wrapped.append(element);
    wrapped.append(u"\n", body.character, body.paragraph);

    // Ends the current run of typing, so that undoing the insertion does not take the words typed
    // before it along.
    view.undoRecorder().breakCoalescing();
    // A refusal returns before any of the follow-up work, which assumes that the element is in the
    // text.
    if (!m_coordinator->replaceProgrammatically(selection.location, selection.length, wrapped))
        return false;
    m_coordinator->renumberElementsNow();
    // Asked for by insertFigure, so that typing goes on in body style; code cells and tables leave
    // the typing attributes alone.
    if (bodyTypingAfter)
        view.setTypingAttributes(body);
    // The length includes the added line breaks, so the caret lands behind the closing one:
    // location 5 and a wrapped length of 3 give 8. The minimum keeps it inside the text.
    const int caret = std::min(textLength(document), selection.location + int(wrapped.length()));
    view.setSelection({caret, 0});
    m_coordinator->mirroring().refresh();
    m_coordinator->syncMarkdownNow();
    return true;
}

void ElementBlockInsertion::insertFigure(const QString& path, const QString& alt, const std::optional<QByteArray>& data)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    MarkdownTextCore& core = m_coordinator->core();
    const QString name = lastPathComponent(path);
    if (data.has_value() && !name.isEmpty())
        m_coordinator->inputs().addMediaFile(name, *data);
    std::optional<QByteArray> bytes = data;
    // Without bytes of its own, the figure shows the picture that the media already hold under the
    // path's last component. If there is none, figureImage is left unset.
    if (!bytes.has_value() && !name.isEmpty() && core.media.contains(name))
        bytes = core.media.value(name);

    auto figure = std::make_shared<FigureTextAttachment>();
    figure->figurePath = path;
    figure->figureAlt = alt;
    figure->figureNumber = provisionalNumber(int(TextAttribute::paperImagePath));
    if (bytes.has_value())
        figure->figureImage = cachedFigureImage(path, *bytes);
    figure->wantsInitialFocus = true;
    figure->referenceLabel = core.theme.labels.inTextName(ReferenceKind::figure);
    figure->captionStyle = core.theme.labels.presentation.figureCaption;
    insertElement(figureElementText(std::move(figure), core.theme), true);
}

bool ElementBlockInsertion::insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return false;
    // The name is chosen against the media already present; insertFigure then stores the bytes
    // under it, as the last component of this path.
    insertFigure(u"media/"_s + freshMediaName(fileExtension, m_coordinator->core().media), alt, bytes);
    return true;
}

void ElementBlockInsertion::insertCodeBlock(ComputeLanguage language)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    const PaperTheme& theme = m_coordinator->core().theme;
    auto cell = std::make_shared<CodeBlockTextAttachment>();
    cell->language = language;
    cell->wantsInitialFocus = true;
    cell->equationLabel = theme.labels.kindName(ReferenceKind::equation);
    // Only latex cells are numbered as equations, and only latex cells before the selection count
    // towards the number.
    if (language == ComputeLanguage::latex)
        cell->equationNumber = provisionalNumber(int(TextAttribute::paperCodeLanguage), u"latex"_s);
    insertElement(codeBlockElementText(std::move(cell), theme), false);
}

void ElementBlockInsertion::insertTable()
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    const PaperTheme& theme = m_coordinator->core().theme;
    auto table = std::make_shared<TableTextAttachment>();
    // Starts with a row of two column names and one blank row beneath it.
    table->table = PaperTable{PaperTable::normalizedRows({{u"Column 1"_s, u"Column 2"_s}, {QString(), QString()}})};
    table->wantsInitialFocus = true;
    table->number = provisionalNumber(int(TextAttribute::paperTableData));
    table->referenceLabel = theme.labels.inTextName(ReferenceKind::table);
    table->captionStyle = theme.labels.presentation.tableCaption;
    insertElement(tableElementText(std::move(table), theme), false);
}

} // namespace lumivarka
