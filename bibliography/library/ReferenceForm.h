#pragma once

// ReferenceForm — the draft behind the reference editor: author rows, year,
// title, kind and fields, the citation key that follows the first author and
// year until the user takes it over, the checks a save runs, filling from a
// lookup, and the duplicate a new draft may be of. Writes go to the library
// only on save, merge and a committed key change of an existing entry.
// Plain state without widgets; main thread.

#include "bibliography/library/LibraryListing.h"
#include "model/Reference.h"
#include "model/ReferenceType.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

class LibraryDocument;

struct AuthorRow {
    QUuid id = QUuid::createUuid();
    QString name;

    bool operator==(const AuthorRow&) const = default;
};

class ReferenceForm {
public:
    static const QString invalidKeyMessage;

    // A new entry: key "ref", one empty author row, a journal article.
    void openNew(const std::optional<QString>& prefillKey = std::nullopt);
    void openExisting(const Reference& reference);

    bool isEditing() const { return editingId.has_value(); }

    static QList<AuthorRow> authorRows(QStringView authorText);
    QString joinedAuthors() const;
    void addAuthorRow();
    void submitAuthorRow(const QUuid& id);
    void removeAuthorRow(const QUuid& id);
    void setAuthorName(const QUuid& id, const QString& name);
    void setYearInput(const QString& text);
    // The user's own change of the key field.
    void setKeyByUser(const QString& text);
    // The key follows the first author and year while adding, until taken over.
    void regenerateKey();

    // Checks the key field; while editing, a changed key renames the entry
    // (and, through the document, the text's citations) at once and moves
    // its count. False with `keyError` set when the key is refused.
    bool commitKey(LibraryDocument& document, std::optional<CitationCounts>& counts);
    // Validates and writes; false with `formError` set when a check fails.
    bool save(LibraryDocument& document);
    void applyFetchedReference(const Reference& fetched);
    // The library entry a new draft describes again, unless "Keep Both".
    std::optional<Reference> duplicateCandidate(const QList<Reference>& library) const;
    // Fills the candidate from the draft; false when it left the library.
    bool mergeIntoExisting(LibraryDocument& document, const Reference& candidate);

    Reference makeDraft(const QString& key) const;
    // The year field read as the draft reads it: 0 when empty or not a number.
    static qint64 yearValue(QStringView text);

    std::optional<QUuid> editingId;
    QString keyInput;
    QList<AuthorRow> rows;
    QString yearInput;
    QString titleInput;
    ReferenceTypeChoice typeChoice = ReferenceTypeChoice::known(ReferenceType::journalArticle);
    QMap<QString, QString> fieldInputs;
    std::optional<QString> formError;
    std::optional<QString> keyError;
    bool keyManuallyEdited = false;
    bool duplicateOverridden = false;
    // Set by the row operations for the view to move the keyboard to.
    std::optional<QUuid> focusedAuthorRow;

private:
    void applyPublicationFields(Reference& reference) const;
    void reset();
};

} // namespace lumivarka
