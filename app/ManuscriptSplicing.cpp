/*
 * Passes the editor's spliced text on to the paper, having registered itself with the editor's
 * providers on construction.
 */
#include "app/ManuscriptSplicing.h"

#include "document/PaperContent.h"
#include "editor/EditorController.h"

namespace lumivarka {

ManuscriptSplicing::ManuscriptSplicing(EditorController* controller, PaperContent* paper, QObject* parent)
    : QObject(parent)
    , m_paper(paper)
    , m_registration(controller->providers().add<ManuscriptSpliceTarget>(*this))
{
}

// False tells the caller that nothing was taken, because the paper has gone or the id belongs to
// another one.
bool ManuscriptSplicing::spliceManuscript(
    const QUuid& documentID, const QString& markdown, const QList<TextSplice>& splices)
{
    // The editor names its paper by the settings' id.
    if (m_paper == nullptr || m_paper->settings().id != documentID)
        return false;
    m_paper->spliceManuscript(markdown, splices);
    return true;
}

} // namespace lumivarka
