#pragma once

// DocumentSetupDrawer — where the people of a paper are edited: its authors,
// investigators and collaborators, each as an author card in a section of its
// role, with drop slots between the cards and an add menu that offers new
// people of each role and the people of the People library. Every edit goes
// straight into the paper's settings as one undoable step (typing in one
// field of one person merges into one step); the plain author and affiliation
// lines of the title page follow. There is no working copy and no cancel:
// "Done" only asks the host to close the drawer.
//
// Main thread only.

#include "model/AuthorEntry.h"
#include "panels/AuthorListEditing.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QUndoStack;
class QVBoxLayout;

namespace lumivarka {

class AuthorCardView;
class AuthorDropSlot;
class PaperContent;
class PeopleLibrarySource;

class DocumentSetupDrawer final : public QWidget {
    Q_OBJECT
public:
    // Without an undo stack the changes are written without undo steps.
    // The library source, when given, must outlive the drawer.
    DocumentSetupDrawer(
        PaperContent* paper, QUndoStack* undoStack, PeopleLibrarySource* library, QWidget* parent = nullptr);

    QString title() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QList<AuthorCardView*> cards() const { return m_cards; }
    AuthorCardView* card(const QUuid& id) const;
    QList<AuthorDropSlot*> slots() const { return m_slots; }
    // The section headers shown, in order.
    QStringList sectionTitles() const;
    QWidget* emptyState() const { return m_emptyState; }
    QMenu* addMenu() const { return m_addMenu; }
    QAbstractButton* addButton() const { return m_addButton; }
    QAbstractButton* doneButton() const { return m_done; }
    std::optional<QUuid> focusedAuthor() const { return m_focusedAuthor; }
    std::optional<QUuid> draggingAuthor() const { return m_dragging; }

    // The list operations as the drawer's controls run them.
    void addAuthor(ContributorRole role);
    void addFromLibrary(const AuthorEntry& person);
    void removeAuthor(const QUuid& id);
    void moveAuthor(const QUuid& id, const QUuid& other);
    void changeRole(const QUuid& id, ContributorRole role);
    bool reorderAuthor(const QString& droppedID, const AuthorDropTarget& target);
    void saveToLibrary(const AuthorEntry& person);

    QSize sizeHint() const override { return {560, 500}; }

Q_SIGNALS:
    void doneRequested();

private:
    void rebuild();
    void refresh();
    void fillAddMenu();
    void change(
        const QString& actionName, const QString& typingKey, const std::function<bool(QList<AuthorEntry>&)>& operation);
    void setDragging(std::optional<QUuid> id);
    void setActiveTarget(std::optional<AuthorDropTarget> target);
    AuthorDropSlot* makeSlot(const AuthorDropTarget& target);

    QPointer<PaperContent> m_paper;
    QPointer<QUndoStack> m_undoStack;
    PeopleLibrarySource* m_library = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QAbstractButton* m_done = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_emptyState = nullptr;
    QMenu* m_addMenu = nullptr;
    QAbstractButton* m_addButton = nullptr;
    QList<AuthorCardView*> m_cards;
    QList<AuthorDropSlot*> m_slots;
    QStringList m_sectionTitles;
    // What the cards were built for: the ids and roles in list order.
    QList<std::pair<QUuid, ContributorRole>> m_shape;
    std::optional<QUuid> m_focusedAuthor;
    std::optional<QUuid> m_dragging;
    std::optional<AuthorDropTarget> m_activeTarget;
};

} // namespace lumivarka
