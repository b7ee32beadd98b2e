/*
 * Carries a reference from the library into editable inputs and back. openNew or openExisting
 * fills the inputs, and editingId then tells adding from editing in everything that follows. While
 * adding, changes to authors and year pass through regenerateKey until keyManuallyEdited stops it.
 * makeDraft and save read the inputs back, trimmed and with the author rows joined. commitKey,
 * save and mergeIntoExisting fetch the document's list, change that copy and write the whole list
 * back.
 */
#include "bibliography/library/ReferenceForm.h"

#include "bibliography/library/LibraryDocument.h"
#include "model/AuthorNames.h"
#include "references/ReferenceDeduplicator.h"

namespace lumivarka {

using namespace Qt::StringLiterals;

const QString ReferenceForm::invalidKeyMessage = u"Citation keys use letters, numbers, and _ . : - only."_s;

namespace {

QString takenKeyMessage(const QString& key)
{
    return u"Another reference already uses \u201C"_s + key + u"\u201D."_s;
}

// A decimal whole number with an optional sign, nothing else.
std::optional<qint64> parseYear(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QStringView digits = text;
    if (digits.front() == u'+' || digits.front() == u'-')
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    // The characters are checked by hand because toLongLong also accepts white space around the
    // number. "-5" gives -5, while " 5" and a lone "+" give nothing.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits alone can still fail here, when the number does not fit 64 bits.
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

qint64 ReferenceForm::yearValue(QStringView text)
{
    return parseYear(text).value_or(0);
}

// Clears the messages, the duplicate decision and the focus request, which belong to the entry
// edited before. The inputs are left to the caller.
void ReferenceForm::reset()
{
    formError.reset();
    keyError.reset();
    duplicateOverridden = false;
    focusedAuthorRow.reset();
}

void ReferenceForm::openNew(const std::optional<QString>& prefillKey)
{
    reset();
    editingId.reset();
    keyInput = Reference::makeKey(u"", 0, {});
    keyManuallyEdited = false;
    rows = {AuthorRow{}};
    yearInput.clear();
    titleInput.clear();
    typeChoice = ReferenceTypeChoice::known(ReferenceType::journalArticle);
    fieldInputs.clear();
    if (prefillKey.has_value() && !prefillKey->isEmpty()) {
        keyInput = *prefillKey;
        // A key handed in counts as the user's own, so typing an author does not replace it.
        keyManuallyEdited = true;
    }
}

void ReferenceForm::openExisting(const Reference& reference)
{
    reset();
    editingId = reference.id;
    keyInput = reference.key;
    keyManuallyEdited = true;
    rows = authorRows(reference.author);
    // An undated entry shows "0" here, which save accepts and stores as undated again.
    yearInput = QString::number(reference.year);
    titleInput = reference.title;
    const std::optional<ReferenceType> type = reference.referenceType();
    // An entry type that matches no known kind is carried as its raw text instead of being turned
    // into a known one.
    typeChoice = type.has_value() ? ReferenceTypeChoice::known(*type) : ReferenceTypeChoice::raw(reference.entryType);
    fieldInputs = reference.fields;
}

QList<AuthorRow> ReferenceForm::authorRows(QStringView authorText)
{
    QList<AuthorRow> result;
    // Rows get new ids on each call, so an id kept from earlier rows no longer finds one.
    for (const AuthorNames::Entry& entry : AuthorNames::entries(authorText))
        result.append(AuthorRow{QUuid::createUuid(), entry.raw});
    // The form keeps at least one row to type into; removeAuthorRow holds to the same rule.
    if (result.isEmpty())
        result.append(AuthorRow{});
    return result;
}

QString ReferenceForm::joinedAuthors() const
{
    QStringList names;
    // Blank rows are skipped, so "A", a blank row and "B" give "A and B".
    for (const AuthorRow& row : rows)
        if (const QString name = row.name.trimmed(); !name.isEmpty())
            names.append(name);
    return names.join(u" and "_s);
}

void ReferenceForm::addAuthorRow()
{
    rows.append(AuthorRow{});
    focusedAuthorRow = rows.last().id;
    regenerateKey();
}

void ReferenceForm::submitAuthorRow(const QUuid& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id != id)
            continue;
        // Spaces alone are no author; a line break is left to the field.
        if (QString(rows[i].name).remove(u' ').remove(u'\t').isEmpty())
            return;
        // Once the row is inserted, index i + 1 is the new row, which takes the focus.
        rows.insert(i + 1, AuthorRow{});
        focusedAuthorRow = rows[i + 1].id;
        regenerateKey();
        return;
    }
}

void ReferenceForm::removeAuthorRow(const QUuid& id)
{
    if (rows.size() < 2)
        return;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id != id)
            continue;
        rows.removeAt(i);
        // The focus goes to the row that moved up into the gap, or to the new last row. Of three
        // rows, removing the first focuses the old second one, and removing the third gives min(2,
        // 1) and focuses the second as well.
        focusedAuthorRow = rows[std::min(i, rows.size() - 1)].id;
        regenerateKey();
        return;
    }
}

void ReferenceForm::setAuthorName(const QUuid& id, const QString& name)
{
    // A name that is already there changes nothing and does not touch the key.
    for (AuthorRow& row : rows)
        if (row.id == id && row.name != name) {
            row.name = name;
            regenerateKey();
        }
}

void ReferenceForm::setYearInput(const QString& text)
{
    if (yearInput == text)
        return;
    yearInput = text;
    regenerateKey();
}

void ReferenceForm::setKeyByUser(const QString& text)
{
    // Setting the text already shown is no takeover, so a field that reports the generated key
    // back does not stop it from following the author and year.
    if (keyInput == text)
        return;
    keyInput = text;
    keyManuallyEdited = true;
}

void ReferenceForm::regenerateKey()
{
    if (isEditing() || keyManuallyEdited)
        return;
    // No taken keys are passed, so the suggestion may equal a key in the library; commitKey and
    // save compare it before it is accepted.
    keyInput = Reference::makeKey(joinedAuthors(), yearValue(yearInput), {});
}

bool ReferenceForm::commitKey(LibraryDocument& document, std::optional<CitationCounts>& counts)
{
    const QString key = keyInput.trimmed();
    if (!Reference::isValidKey(key)) {
        keyError = invalidKeyMessage;
        return false;
    }
    QList<Reference> library = document.references();
    for (const Reference& other : library)
        if (other.key == key && (!editingId.has_value() || other.id != *editingId)) {
            keyError = takenKeyMessage(key);
            return false;
        }
    keyError.reset();
    // An accepted key stays as it is, even when the author or year changes afterwards.
    keyManuallyEdited = true;
    keyInput = key;
    // A new entry is not in the library yet; its key is written by save.
    if (!editingId.has_value())
        return true;
    const auto entry = std::find_if(
        library.begin(), library.end(), [&](const Reference& reference) { return reference.id == *editingId; });
    if (entry == library.end() || entry->key == key)
        return true;
    // Copied out, because the list is replaced below and the iterator into it is then no longer
    // valid.
    const QString oldKey = entry->key;
    document.renameCitationKey(oldKey, key);
    // The rename may have written the paper; build on what it holds now.
    library = document.references();
    for (Reference& reference : library)
        if (reference.id == *editingId) {
            reference.key = key;
            reference.updatedAt = Date::now();
            break;
        }
    document.setReferences(library);
    // The count moves along with the key, so the caller's counts stay usable without another scan.
    // A key that was never cited has no count to move.
    if (counts.has_value() && counts->contains(oldKey))
        counts->insert(key, counts->take(oldKey));
    return true;
}

void ReferenceForm::applyPublicationFields(Reference& reference) const
{
    // The fields are rebuilt from the inputs, so one emptied in the form disappears from the
    // entry.
    reference.fields.clear();
    for (auto it = fieldInputs.begin(); it != fieldInputs.end(); ++it)
        if (const QString value = it.value().trimmed(); !value.isEmpty())
            reference.fields.insert(it.key(), value);
    reference.setType(typeChoice);
}

Reference ReferenceForm::makeDraft(const QString& key) const
{
    Reference draft;
    if (editingId.has_value())
        draft.id = *editingId;
    draft.key = key;
    draft.author = joinedAuthors();
    draft.year = yearValue(yearInput.trimmed());
    draft.title = titleInput.trimmed();
    // A starting value only; applyPublicationFields then applies the chosen type.
    draft.entryType = u"article"_s;
    draft.updatedAt = Date::now();
    applyPublicationFields(draft);
    return draft;
}

bool ReferenceForm::save(LibraryDocument& document)
{
    const QString authors = joinedAuthors();
    if (authors.isEmpty()) {
        formError = u"Add at least one author."_s;
        return false;
    }
    // An empty year (or 0) saves an undated work; anything else must be a
    // year of the common era.
    const QString yearText = yearInput.trimmed();
    // Here a text that is no number is refused, where yearValue would read it as 0. "-5" parses
    // but fails the test for negative years.
    const std::optional<qint64> year = yearText.isEmpty() ? std::optional<qint64>(0) : parseYear(yearText);
    if (!year.has_value() || *year < 0) {
        formError = u"Enter a valid publication year."_s;
        return false;
    }
    const QString title = titleInput.trimmed();
    if (title.isEmpty()) {
        formError = u"Title cannot be empty."_s;
        return false;
    }
    QList<Reference> library = document.references();
    if (!editingId.has_value()) {
        QString key = keyInput.trimmed();
        // Only an empty key field is filled here, and this time the library's keys are passed as
        // taken. A key that was typed is not altered: it must be valid and unused, or the save
        // stops.
        if (key.isEmpty()) {
            QSet<QString> taken;
            for (const Reference& reference : library)
                taken.insert(reference.key);
            key = Reference::makeKey(authors, *year, taken);
        }
        if (!Reference::isValidKey(key)) {
            formError = invalidKeyMessage;
            return false;
        }
        for (const Reference& reference : library)
            if (reference.key == key) {
                formError = takenKeyMessage(key);
                return false;
            }
        library.append(makeDraft(key));
        document.setReferences(library);
        return true;
    }
    // The entry's key is left alone, since a key change while editing goes through commitKey,
    // which also carries it into the text.
    for (Reference& reference : library) {
        if (reference.id != *editingId)
            continue;
        reference.author = authors;
        reference.year = *year;
        reference.title = title;
        applyPublicationFields(reference);
        reference.updatedAt = Date::now();
        document.setReferences(library);
        break;
    }
    return true;
}

void ReferenceForm::applyFetchedReference(const Reference& fetched)
{
    // The draft comes first, so what the user has entered stays and the lookup fills what is
    // blank.
    Reference merged = fillingGaps(makeDraft(keyInput), fetched);
    merged.entryType = fetched.entryType;
    // The subtype follows the fetched entry type, present or not. One left from the draft would
    // otherwise be paired with a type it was not chosen for.
    if (const auto subtype = fetched.fields.constFind(u"entrysubtype"_s); subtype != fetched.fields.cend())
        merged.fields.insert(u"entrysubtype"_s, *subtype);
    else
        merged.fields.remove(u"entrysubtype"_s);
    formError.reset();
    rows = authorRows(merged.author);
    yearInput = merged.year >= 1 ? QString::number(merged.year) : QString();
    titleInput = merged.title;
    const std::optional<ReferenceType> type = merged.referenceType();
    typeChoice = type.has_value() ? ReferenceTypeChoice::known(*type) : ReferenceTypeChoice::raw(merged.entryType);
    fieldInputs = merged.fields;
    // The lookup may have supplied the author or year, so the key follows them unless it was taken
    // over.
    regenerateKey();
}

std::optional<Reference> ReferenceForm::duplicateCandidate(const QList<Reference>& library) const
{
    if (editingId.has_value() || duplicateOverridden)
        return std::nullopt;
    return ReferenceDeduplicator::duplicate(makeDraft(keyInput.trimmed()), library);
}

bool ReferenceForm::mergeIntoExisting(LibraryDocument& document, const Reference& candidate)
{
    QList<Reference> library = document.references();
    for (Reference& reference : library) {
        if (reference.id != candidate.id)
            continue;
        // Here the library's entry comes first, so its values stay and the draft only fills gaps.
        // The draft is made with the entry's own key, not the one in the form.
        reference = fillingGaps(reference, makeDraft(reference.key));
        reference.updatedAt = Date::now();
        document.setReferences(library);
        return true;
    }
    return false;
}

} // namespace lumivarka
