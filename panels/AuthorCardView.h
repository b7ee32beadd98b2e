#pragma once

// AuthorCardView — the editor of one person: name, affiliation (with a menu
// that reuses the affiliations already in the paper), ORCID with its format
// check, the corresponding-author flag, the person's own metadata fields and,
// in the drawer, the position number, move, role and save-to-People controls.
//
// The card keeps no copy beyond what it shows: every field edit goes out at
// once through edited(), and every change of the host's list (remove, move,
// role, save, Return in the name) is a request the host carries out. Which
// controls show follows Options. Dragging the handle starts a drag that
// carries the person's id as text (AuthorDrag.h). Main thread only.

#include "model/AuthorEntry.h"
#include "model/DocumentLanguage.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace lumivarka {

class LabeledFieldRow;
class MetadataFieldRow;

class AuthorCardView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The 1-based position within the role; none: no number.
        std::optional<int> index;
        QStringList existingAffiliations;
        bool canMoveUp = false;
        bool canMoveDown = false;
        bool offersSaveToLibrary = false;
        bool offersRoleMenu = false;
        // None outside a paper: English labels.
        std::optional<DocumentLanguage> language;
        int labelWidth = 84;
    };

    AuthorCardView(const AuthorEntry& author, Options options, QWidget* parent = nullptr);

    const AuthorEntry& author() const { return m_author; }
    // Shows the person as changed from outside, keeping the focus and the
    // caret of a field that already holds the text.
    void setAuthor(const AuthorEntry& author);
    // What changes while the user types elsewhere in the drawer: the
    // affiliations offered and whether saving to People is offered (shown
    // only when the card was made offering it).
    void setExistingAffiliations(const QStringList& affiliations);
    void setOffersSaveToLibrary(bool offers);

    // An ORCID iD that is not blank (spaces and tabs aside) and not four
    // groups of four digits, the last character possibly an X.
    static bool isInvalidOrcid(const QString& orcid);
    // The author-scope kinds the person has no field of yet.
    static QList<MetadataKind> availableKinds(const AuthorEntry& author);
    // The picture that follows the pointer while the card is dragged: the
    // position badge (with `index`), the name (or "Author" and the number)
    // and the affiliation, on a small rounded card 280 points wide.
    static QImage dragPreview(const AuthorEntry& author, std::optional<int> index, qreal devicePixelRatio);

    QLineEdit* nameField() const { return m_name; }
    LabeledFieldRow* affiliationRow() const { return m_affiliation; }
    LabeledFieldRow* orcidRow() const { return m_orcid; }
    QLabel* orcidMessage() const { return m_orcidMessage; }
    QWidget* correspondingRow() const { return m_corresponding; }
    QMenu* addMenu() const { return m_addMenu; }
    QMenu* roleMenu() const { return m_roleMenu; }
    QMenu* affiliationMenu() const { return m_affiliationMenu; }
    QWidget* dragHandle() const { return m_handle; }
    QAbstractButton* moveUpButton() const { return m_moveUp; }
    QAbstractButton* moveDownButton() const { return m_moveDown; }
    QAbstractButton* removeButton() const { return m_remove; }
    QAbstractButton* saveButton() const { return m_save; }
    QList<MetadataFieldRow*> fieldRows() const { return m_fieldRows; }

Q_SIGNALS:
    // The person after a field edit; `what` names the field, so that a run
    // of typing in one field can become one undo step.
    void edited(const lumivarka::AuthorEntry& author, const QString& what);
    void removeRequested();
    void moveUpRequested();
    void moveDownRequested();
    void submitRequested();
    void saveToLibraryRequested();
    void roleChangeRequested(lumivarka::ContributorRole role);
    void dragStarted();
    void dragEnded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void rebuildBody();
    void fillAffiliationMenu();
    void emitEdit(const QString& what);
    void refreshOrcidMessage();
    void setHovered(bool hovered);
    void startDrag();

    AuthorEntry m_author;
    Options m_options;
    bool m_orcidAdded = false;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_handle = nullptr;
    QLineEdit* m_name = nullptr;
    QList<QWidget*> m_trailing;
    QAbstractButton* m_moveUp = nullptr;
    QAbstractButton* m_moveDown = nullptr;
    QAbstractButton* m_remove = nullptr;
    QAbstractButton* m_save = nullptr;
    QMenu* m_roleMenu = nullptr;
    LabeledFieldRow* m_affiliation = nullptr;
    QMenu* m_affiliationMenu = nullptr;
    QToolButton* m_affiliationReuse = nullptr; // in m_affiliation
    LabeledFieldRow* m_orcid = nullptr;
    QLabel* m_orcidMessage = nullptr;
    QWidget* m_corresponding = nullptr;
    QMenu* m_addMenu = nullptr;
    QList<MetadataFieldRow*> m_fieldRows;
    QPoint m_pressPoint;
    bool m_pressedOnHandle = false;
};

} // namespace lumivarka
