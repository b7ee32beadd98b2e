#include "editor/BoundElementRefresh.h"

#include "editor/MarkdownTextViewCoordinator.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QPointer>

namespace lumivarka {

void refreshBoundElementsAfterRun(
    MarkdownTextViewCoordinator& coordinator, const CodeBlockTextAttachment& cell, bool cancelled)
{
    // A failed run leaves the previous values in the kernel or no plots at
    // all: the elements keep what they show.
    if (cancelled || cell.errorText.has_value())
        return;
    const ComputeLanguage language = cell.language;
    QPointer<MarkdownTextViewCoordinator> guarded(&coordinator);
    // The figures are refreshed from the plots as they stand once the table
    // captures (which run in the same kernel) are done.
    const auto figures = [guarded, language] {
        if (guarded == nullptr)
            return;
        if (BoundFigureRefresh* refresh = guarded->provider<BoundFigureRefresh>())
            refresh->refreshFiguresFromCodeOutputs(language);
    };
    if (BoundElementRefresh* tables = coordinator.provider<BoundElementRefresh>())
        tables->refreshTablesFromCodeOutputs(language, figures);
    else
        figures();
}

} // namespace lumivarka
