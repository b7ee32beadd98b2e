#pragma once

// OutlineList — the manuscript's outline as the inspector shows it: a header
// for the abstracts, then one row per section heading, indented by level.
// Clicking an entry scrolls the editor to it. In an editable paper the list
// edits the structure: a double click or "Rename" turns a row into a title
// field, the context menu promotes, demotes, adds and moves sections, and a
// row dragged onto the list moves its section (with its subsections) to the
// gap and level the pointer shows. Every edit goes to the editor as a
// restructure command; the list never changes text itself and shows the new
// outline when its host hands it one.
//
// Main thread only.

#include "inspector/SectionLengths.h"
#include "inspector/outline/OutlineEditing.h"
#include "inspector/outline/OutlineNavigation.h"
#include "model/DocumentLanguage.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QVBoxLayout;

namespace lumivarka {

class EditorController;

class OutlineList final : public QWidget {
    Q_OBJECT
public:
    // The private drag type; its data is a section ordinal in decimal digits.
    static QString dragMimeType();

    OutlineList(EditorController* controller, QWidget* parent = nullptr);

    void setOutline(const QList<OutlineItem>& abstracts, const QList<OutlineItem>& sections, bool isEditable,
        DocumentLanguage language);
    const QList<OutlineItem>& sections() const { return m_sections; }
    bool isEditable() const { return m_isEditable; }

    // A section index that enters title editing as soon as it exists.
    void setPendingRename(std::optional<int> index);
    std::optional<int> pendingRename() const { return m_pendingRename; }
    std::optional<int> renamingOrdinal() const { return m_renaming; }
    QLineEdit* renameField() const { return m_renameField; }
    void beginRename(int ordinal);
    // The row of section `index` (its widget), for tests and drag sources.
    QWidget* sectionRow(int index) const;

    // The context menu of section `index`, as built for a right click.
    QMenu* makeSectionMenu(int index, QWidget* parent);

    std::optional<OutlineEditing::DropSlot> activeSlot() const { return m_activeSlot; }

    // The measured lengths of the sections with a target, by ordinal, and
    // whether the section menu offers to set targets at all.
    void setTargets(const QHash<int, SectionLengths::Entry>& targets, bool offersTargets);
    // The readout a section row shows ("120 / 500 words"), empty without a
    // target; `exceeds` tells whether it is drawn in the warning colour.
    QString readout(int index, bool* exceeds = nullptr) const;

    // The abstracts' lengths, in the order of the abstract entries, against
    // the paper's abstract limit: the abstracts row shows them while there is
    // a limit, in the warning colour when one abstract is over it.
    void setAbstractLengths(const QList<LengthCount>& counts, const std::optional<LengthLimit>& limit);
    // That readout ("16 / 10 words", one per abstract, joined by " · "); empty
    // without a limit or without abstracts.
    QString abstractReadout(bool* exceeds = nullptr) const;

Q_SIGNALS:
    void scrollRequested(const lumivarka::OutlineItem& item);
    // After a rename command was sent.
    void renamed(int ordinal, const QString& oldTitle, const QString& newTitle);
    // "Set Length Target…" or "Change Length Target…" was chosen.
    void targetEditRequested(int ordinal, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class OutlineSectionRow;

    void rebuild();
    void showAbstractReadout();
    void send(const StructureOp& op);
    void commitRename();
    void cancelRename();
    void addSection(int index, int level);
    void applyPendingRename();
    void startDrag(int index);
    std::optional<OutlineEditing::DropSlot> slotAt(QPoint position, const QMimeData* mime) const;
    void showSlot(std::optional<OutlineEditing::DropSlot> slot);
    QList<int> levels() const;

    QPointer<EditorController> m_controller;
    QList<OutlineItem> m_abstracts;
    QList<OutlineItem> m_sections;
    bool m_isEditable = false;
    DocumentLanguage m_language = DocumentLanguage::english;
    std::optional<int> m_pendingRename;
    std::optional<int> m_renaming;
    QLineEdit* m_renameField = nullptr;
    QList<QWidget*> m_rows; // one per section, in order
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_indicator = nullptr;
    std::optional<OutlineEditing::DropSlot> m_activeSlot;
    bool m_committing = false;
    QHash<int, SectionLengths::Entry> m_targets;
    QList<LengthCount> m_abstractLengths;
    std::optional<LengthLimit> m_abstractLimit;
    QPointer<QLabel> m_abstractReadout; // on the abstracts row
    bool m_offersTargets = false;
};

} // namespace lumivarka
