/*
 * Gives the library drawer access to one paper through the paper's settings and manuscript. Each
 * write copies the whole settings, changes the copy and sets it back in one call. Operations on
 * the text ask the editors to flush first. Both pointers are guarded and are tested before use, as
 * the paper or the editor may go away first.
 */
#include "bibliography/library/PaperLibrary.h"

#include "document/PaperDocument.h"
#include "editor/EditorCommand.h"
#include "editor/EditorController.h"

#include <QTimer>

namespace lumivarka {

using namespace Qt::StringLiterals;

PaperLibrary::PaperLibrary(PaperDocument& paper, EditorController* editor)
    : m_paper(&paper)
    , m_editor(editor)
{
}

QList<Reference> PaperLibrary::references() const
{
    return m_paper != nullptr ? m_paper->settings().references : QList<Reference>{};
}

void PaperLibrary::setReferences(const QList<Reference>& references)
{
    // An equal list is not written back, so the paper sees no change where there is none.
    if (m_paper == nullptr || m_paper->settings().references == references)
        return;
    PaperSettings settings = m_paper->settings();
    settings.references = references;
    m_paper->setSettings(settings);
}

void PaperLibrary::deleteReference(const QUuid& id)
{
    if (m_paper == nullptr)
        return;
    PaperSettings settings = m_paper->settings();
    LibraryListing::deleteReference(settings.references, settings.deletedReferences, id, Date::now());
    m_paper->setSettings(settings);
}

void PaperLibrary::renameCitationKey(const QString& oldKey, const QString& newKey)
{
    if (m_paper == nullptr || oldKey == newKey)
        return;
    PaperSettings settings = m_paper->settings();
    settings.citationKeyRenames.insert(oldKey, CitationKeyRename{newKey, Date::now()});
    // The new key is in use again, so an older rename away from it must go: renaming a to b and
    // back leaves only b to a. With equal keys this line would drop the record just made, which
    // the check at the top prevents.
    settings.citationKeyRenames.remove(newKey);
    m_paper->setSettings(settings);
    // The text the editors still hold goes into the manuscript first, so that
    // the rewrite sees every citation typed so far.
    m_paper->requestEditorFlush();
    QString manuscript = m_paper->manuscript();
    // The brackets are part of the match, so renaming "a" leaves "[@ab]" alone.
    manuscript.replace(u"[@"_s + oldKey + u']', u"[@"_s + newKey + u']');
    if (manuscript != m_paper->manuscript())
        m_paper->setManuscript(manuscript);
}

std::optional<CitationCounts> PaperLibrary::citationCounts()
{
    if (m_paper == nullptr)
        return std::nullopt;
    m_paper->requestEditorFlush();
    return LibraryListing::citationCounts(m_paper->manuscript());
}

bool PaperLibrary::canRevealCitation() const
{
    return m_editor != nullptr;
}

void PaperLibrary::revealCitation(const QString& key)
{
    // After the drawer has closed and given the text its place back.
    QTimer::singleShot(0, m_editor.data(), [editor = m_editor, key] {
        // Tested when the timer fires, because the editor may be gone by then.
        if (editor != nullptr)
            editor->send(EditorCommand::scrollToCitation(key));
    });
}

} // namespace lumivarka
