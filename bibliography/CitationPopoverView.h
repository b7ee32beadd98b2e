#pragma once

// CitationPopoverView — the content of a citation chip's popover: the cited
// reference (or the key alone when the bibliography has no such entry), a
// row offering to update a key the bibliography renamed, the embedded
// picker to cite another reference, and the actions "Open in Zotero" (only
// for a reference linked to a Zotero item), "Open in Library" (disabled
// while the window has no library drawer) and "Remove". It only reports what
// the user chose; the editor makes the change. A failed open shows its text
// under the actions. Main thread.

#include "bibliography/CitationPickerList.h"
#include "model/Reference.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace lumivarka {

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
    explicit CitationPopoverView(CitationPopoverModel model, QWidget* parent = nullptr);

    const CitationPopoverModel& model() const { return m_model; }
    // The first reference whose key is the chip's key.
    std::optional<Reference> currentReference() const;

    const std::optional<QString>& openFailure() const { return m_openFailure; }
    void setOpenFailure(std::optional<QString> failure);
    // While Zotero is asked the open action waits.
    void setOpeningSource(bool opening);

    CitationPickerList* picker() const { return m_picker; }
    QLabel* referenceLabel() const { return m_referenceLabel; }
    QWidget* renamedRow() const { return m_renamedRow; }
    QPushButton* updateRenamedButton() const { return m_updateRenamed; }
    QPushButton* openSourceButton() const { return m_openSource; }
    QPushButton* openLibraryButton() const { return m_openLibrary; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* failureLabel() const { return m_failureLabel; }

Q_SIGNALS:
    void pickRequested(const Reference& reference);
    void removeRequested();
    void updateRenamedRequested();
    void openSourceRequested();
    void openLibraryRequested();

private:
    CitationPopoverModel m_model;
    std::optional<QString> m_openFailure;
    CitationPickerList* m_picker = nullptr;
    QLabel* m_referenceLabel = nullptr;
    QWidget* m_renamedRow = nullptr;
    QPushButton* m_updateRenamed = nullptr;
    QPushButton* m_openSource = nullptr;
    QPushButton* m_openLibrary = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_failureLabel = nullptr;
};

} // namespace lumivarka
