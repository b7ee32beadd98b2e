#pragma once

// PeopleEditStep — one undoable change of a paper's people: the structured
// authors with the plain author and affiliation lines that follow them. Only
// those three parts of the title page are written back, so an edit of the
// title made in between survives an undo. A run of typing in one field of one
// person merges into one step. Main thread only.

#include "model/TitlePage.h"

#include <QPointer>
#include <QUndoCommand>

namespace lumivarka {

class PaperContent;

class PeopleEditStep final : public QUndoCommand {
public:
    struct People {
        QList<AuthorEntry> structuredAuthors;
        QString authors;
        QString affiliation;

        static People of(const TitlePage& titlePage);
        void writeTo(TitlePage& titlePage) const;
    };

    // `typingKey` empty: the step never merges.
    PeopleEditStep(PaperContent* paper, People before, People after, const QString& name, QString typingKey);

    void undo() override;
    void redo() override;
    int id() const override { return 0x5eed; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void write(const People& people);

    QPointer<PaperContent> m_paper;
    People m_before;
    People m_after;
    QString m_typingKey;
};

} // namespace lumivarka
