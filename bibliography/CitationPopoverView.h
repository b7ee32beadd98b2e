#pragma once

// CitationPopoverView — the content of a citation chip's popover. Its header
// names the chip's key and what it cites, in one of three states: the cited
// reference as its chip shows it; "Renamed to @…" when the library renamed
// the key; "Not in your library" otherwise. Under it the cited work's
// journal, the reason the last attempt to open its PDF failed, the embedded
// picker to cite another reference (left out when the library is empty), and
// a row of links: the state's own ("Edit in Library…", "Update to @…" or
// "Add to Library…"), "Open PDF" for a reference linked to a Zotero item,
// and "Remove". The library links show disabled while the window has no
// library drawer. It only reports what the user chose; the editor makes the
// change. Main thread.

#include "bibliography/CitationPickerList.h"
#include "model/Reference.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

namespace lumivarka {

class ChipFooterLink;
class ChipPopoverHeader;
class ChipPopoverNote;

struct CitationPopoverModel {
    QString currentKey;
    QList<Reference> references;
    QMap<QString, QString> yearSuffixes;
    // The key the chip's key was renamed to, when it was.
    std::optional<QString> renamedKey;
    bool canOpenSource = false;
    bool canOpenLibrary = false;
};

class CitationPopoverView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 248;

    enum class State { cited, renamed, missing };

    explicit CitationPopoverView(CitationPopoverModel model, QWidget* parent = nullptr);

    const CitationPopoverModel& model() const { return m_model; }
    // The first reference whose key is the chip's key.
    std::optional<Reference> currentReference() const;
    State state() const;

    const std::optional<QString>& openFailure() const { return m_openFailure; }
    // Shows why opening the PDF failed, replacing an earlier reason.
    void setOpenFailure(std::optional<QString> failure);
    // While Zotero is asked the open action waits.
    void setOpeningSource(bool opening);

    ChipPopoverHeader* header() const { return m_header; }
    // The cited work's journal or book; none without one.
    ChipPopoverNote* containerNote() const { return m_containerNote; }
    ChipPopoverNote* failureNote() const { return m_failureNote; }
    // None when the library is empty.
    CitationPickerList* picker() const { return m_picker; }
    // The link of the header's state; the other two state links are none.
    ChipFooterLink* stateLink() const { return m_stateLink; }
    ChipFooterLink* updateRenamedButton() const { return m_updateRenamed; }
    ChipFooterLink* openLibraryButton() const { return m_openLibrary; }
    ChipFooterLink* openSourceButton() const { return m_openSource; }
    ChipFooterLink* removeButton() const { return m_remove; }

Q_SIGNALS:
    void pickRequested(const Reference& reference);
    void removeRequested();
    void updateRenamedRequested();
    void openSourceRequested();
    void openLibraryRequested();

private:
    CitationPopoverModel m_model;
    std::optional<QString> m_openFailure;
    ChipPopoverHeader* m_header = nullptr;
    ChipPopoverNote* m_containerNote = nullptr;
    ChipPopoverNote* m_failureNote = nullptr;
    CitationPickerList* m_picker = nullptr;
    ChipFooterLink* m_stateLink = nullptr;
    ChipFooterLink* m_updateRenamed = nullptr;
    ChipFooterLink* m_openLibrary = nullptr;
    ChipFooterLink* m_openSource = nullptr;
    ChipFooterLink* m_remove = nullptr;
};

} // namespace lumivarka
