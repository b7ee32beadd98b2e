#pragma once

// AuthorsSection — the people of the paper's title page as the inspector's
// Metadata tab lists them: authors first, then investigators, then
// collaborators (each role in stored order), with name and, where there is
// one, the role and affiliation. It edits nothing: "Edit" asks the window to
// open its editor of people, and shows disabled while the window offers
// none. The list follows every change of the paper's settings.
// Main thread only.

#include "model/AuthorEntry.h"
#include "model/DocumentLanguage.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace lumivarka {

class InsetGroup;
class PaperContent;

class AuthorsSection final : public QWidget {
    Q_OBJECT
public:
    explicit AuthorsSection(PaperContent* paper, QWidget* parent = nullptr);

    static QList<AuthorEntry> peopleInRoleOrder(const QList<AuthorEntry>& people);
    // The name as stored, or "Unnamed author" when it is blank.
    static QString rowName(const AuthorEntry& person);
    // The role (for investigators and collaborators) and the trimmed
    // affiliation, those present joined with " · ".
    static QString rowDetail(const AuthorEntry& person, DocumentLanguage language);

    QAbstractButton* editButton() const { return m_edit; }
    void setEditorAvailable(bool available);
    // The shown lines: name, then detail when present, per person; or the
    // empty state's text.
    QStringList shownLines() const;

Q_SIGNALS:
    void editRequested();

private:
    void rebuild();

    QPointer<PaperContent> m_paper;
    QAbstractButton* m_edit = nullptr;
    QVBoxLayout* m_column = nullptr;
    InsetGroup* m_group = nullptr;
};

} // namespace lumivarka
