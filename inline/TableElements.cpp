/*
 * Makes the table grid the hosted view for table attachments in one editor. The constructor
 * creates the handlers as a child, then registers a factory with the text view's element host;
 * each call wraps one attachment in a new view and ties its editability to the text view.
 */
#include "inline/TableElements.h"

#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "elements/TableHandlers.h"
#include "inline/TableContainerView.h"

#include <QPointer>

namespace lumivarka {

TableElements::TableElements(MarkdownTextView* editor)
    : QObject(editor)
    , m_handlers(new TableHandlers(editor->coordinator(), this))
{
    PaperColumnTextView* textView = editor->textView();
    // The stored factory holds a guarded pointer, which turns null if the text view is destroyed.
    QPointer<PaperColumnTextView> guardedText(textView);
    textView->elementViewHost().registerProvider(
        AttachmentKind::table,
        [guardedText](const std::shared_ptr<TextAttachment>& attachment) -> QWidget* {
            auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment);
            if (table == nullptr)
                return nullptr;
            auto* view = new TableContainerView(table);
            followEditability(*view, guardedText);
            return view;
        },
        ElementViewSizing::followsView);
}

TableElements::~TableElements() = default;

} // namespace lumivarka
