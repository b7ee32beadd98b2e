/*
 * Swaps a paper's author data between two snapshots the step holds by value. Both undo and redo go
 * through write, which takes a fresh copy of the current settings, replaces the author parts and
 * sets the whole back. Pushing the step on a QUndoStack calls redo, so the push itself applies the
 * change.
 */
#include "panels/PeopleEditStep.h"

#include "document/PaperContent.h"

namespace lumivarka {

PeopleEditStep::People PeopleEditStep::People::of(const TitlePage& titlePage)
{
    return {titlePage.structuredAuthors, titlePage.authors, titlePage.affiliation};
}

void PeopleEditStep::People::writeTo(TitlePage& titlePage) const
{
    titlePage.structuredAuthors = structuredAuthors;
    titlePage.authors = authors;
    titlePage.affiliation = affiliation;
}

PeopleEditStep::PeopleEditStep(PaperContent* paper, People before, People after, const QString& name, QString typingKey)
    : QUndoCommand(name)
    , m_paper(paper)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_typingKey(std::move(typingKey))
{
}

void PeopleEditStep::undo()
{
    write(m_before);
}

void PeopleEditStep::redo()
{
    write(m_after);
}

bool PeopleEditStep::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const PeopleEditStep*>(other);
    if (m_typingKey.isEmpty() || next->m_typingKey != m_typingKey || next->m_paper != m_paper)
        return false;
    // Only the end state moves on while m_before stays, so "A", "An", "Ann" typed under one key
    // undo in one go to the text before "A".
    m_after = next->m_after;
    return true;
}

void PeopleEditStep::write(const People& people)
{
    if (!m_paper)
        return;
    PaperSettings settings = m_paper->settings();
    people.writeTo(settings.titlePage);
    m_paper->setSettings(settings);
}

} // namespace lumivarka
