#pragma once

// ReferenceFormView — the reference editor face of the library drawer: a
// header with the way back, the title and Add or Save; the error banner and
// the duplicate notice; the lookup row; the author rows, year, title and
// citation key; the kind of work and its publication fields. The rules are
// ReferenceForm's; this view shows its state and passes the user's edits in.

#include "bibliography/library/ReferenceForm.h"
#include "model/ReferenceFieldSlot.h"
#include "references/ReferenceLookupService.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace lumivarka {

class InsetGroup;
class LabeledFieldRow;
class LibraryDocument;
class LibraryDuplicateNotice;
class LibraryErrorBanner;
class ReferenceLookupRow;

class ReferenceFormView final : public QWidget {
    Q_OBJECT
public:
    // `counts` is the drawer's, moved along by a committed key change.
    ReferenceFormView(LibraryDocument& document, std::optional<CitationCounts>& counts,
        const LookupEndpoints& endpoints, QWidget* parent = nullptr);

    void openNew(const std::optional<QString>& prefillKey = std::nullopt);
    void openExisting(const Reference& reference);

    const ReferenceForm& form() const { return m_form; }

    // Parts for tests and the drawer.
    QPushButton* backButton() const { return m_back; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* titleLabel() const { return m_title; }
    LibraryErrorBanner* errorBanner() const { return m_formError; }
    LibraryErrorBanner* keyErrorBanner() const { return m_keyError; }
    LibraryDuplicateNotice* duplicateNotice() const { return m_duplicate; }
    ReferenceLookupRow* lookupRow() const { return m_lookup; }
    QList<QLineEdit*> authorFields() const;
    QLineEdit* keyField() const { return m_key; }
    LabeledFieldRow* yearRow() const { return m_year; }
    LabeledFieldRow* titleRow() const { return m_titleRow; }
    QComboBox* typeBox() const { return m_type; }
    // The publication field inputs by field name.
    LabeledFieldRow* publicationRow(const QString& field) const;

    void save();
    void close();
    void commitKey();

Q_SIGNALS:
    // The form is done (saved, merged or abandoned); the drawer shows its list.
    void closed();
    // BibTeX went into the lookup field: entries to import, not one reference
    // to fill in.
    void bibTeXEntered(const QString& text);

private:
    void build();
    void rebuildReferenceGroup();
    void rebuildPublicationGroup();
    // The DOI and URL rows' button that opens the field's address in the
    // browser; disabled while the text makes no address.
    void addOpenButton(LabeledFieldRow* row, ReferenceFieldSlot::Accessory accessory);
    void refreshFromForm();
    void refreshNotices();
    void refreshKeyField();

    LibraryDocument& m_document;
    std::optional<CitationCounts>& m_counts;
    ReferenceForm m_form;
    QPushButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_save = nullptr;
    LibraryErrorBanner* m_formError = nullptr;
    LibraryDuplicateNotice* m_duplicate = nullptr;
    ReferenceLookupRow* m_lookup = nullptr;
    QVBoxLayout* m_referenceHolder = nullptr;
    InsetGroup* m_referenceGroup = nullptr;
    QList<QPair<QUuid, QLineEdit*>> m_authorFields;
    LabeledFieldRow* m_year = nullptr;
    LabeledFieldRow* m_titleRow = nullptr;
    QLineEdit* m_key = nullptr;
    LibraryErrorBanner* m_keyError = nullptr;
    QLabel* m_keyNote = nullptr;
    QComboBox* m_type = nullptr;
    QVBoxLayout* m_publicationHolder = nullptr;
    InsetGroup* m_publicationGroup = nullptr;
    QHash<QString, LabeledFieldRow*> m_publicationRows;
    bool m_refreshing = false;
};

} // namespace lumivarka
