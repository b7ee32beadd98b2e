// Fuzzes mapping a reference lookup's answer into a bibliography entry: the
// JSON a metadata service sends for a DOI (CSL-JSON, or CrossRef's works
// answer around it), an ISBN (CrossRef's item list, the books API) or a
// PubMed id (the summary service). Mapping must never crash or hang; an entry
// that comes out gets a valid citation key, saves and reads back as itself,
// and prints in every citation style and language.
//
// The first byte chooses the service and the identifier asked for; the rest
// is the answer's body.

#include "model/CSLReference.h"
#include "model/CitationStyle.h"
#include "model/DocumentLabels.h"
#include "model/DocumentLanguage.h"
#include "references/BibliographyEntries.h"
#include "references/InTextCitations.h"
#include "references/MetadataMappers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

void fail(const char* what, const QByteArray& answer)
{
    std::fprintf(stderr, "%s: %s\n", what, answer.left(2000).constData());
    __builtin_trap();
}

const QString pmids[] = {u"31452104"_s, u"1"_s, u"0000000"_s};
const QString isbns[] = {u"9780262033848"_s, u"0262033844"_s, u"979-10-90636-07-1"_s};
const QString dois[] = {u"10.1000/xyz123"_s, u"10.48550/arXiv.2101.00001"_s, u"10.1/é (a)"_s};

std::optional<Reference> mapped(std::uint8_t choice, const QJsonObject& answer)
{
    const std::size_t which = (choice >> 3) % 3;
    switch (choice & 7) {
    case 0: // DOI content negotiation: the record itself
        return referenceFromCSL(answer, dois[which]);
    case 1: { // CrossRef works: the record under "message"
        const QJsonValue message = answer.value(u"message"_s);
        return message.isObject() ? referenceFromCSL(message.toObject(), dois[which]) : std::nullopt;
    }
    case 2: { // CrossRef by ISBN: the first of "message"'s "items"
        const QJsonValue items = answer.value(u"message"_s).toObject().value(u"items"_s);
        if (!items.isArray() || items.toArray().isEmpty() || !items.toArray().first().isObject())
            return std::nullopt;
        std::optional<Reference> reference = referenceFromCSL(items.toArray().first().toObject(), std::nullopt);
        if (reference)
            reference->setField(u"isbn"_s, isbns[which]);
        return reference;
    }
    case 3:
    case 4:
        return referenceFromPubMedSummary(answer, pmids[which]);
    default:
        return referenceFromOpenLibraryBook(answer, isbns[which]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray answer(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The date and name readers see every text the fuzzer makes, not only the
    // ones that land in a record.
    const QString text = QString::fromUtf8(answer);
    if (const std::optional<PubMedDate> date = pubMedDate(text); date && date->text.isEmpty())
        fail("A PubMed date without its text", answer);
    (void)pubMedAuthorName(text);

    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        return 0;
    std::optional<Reference> reference = mapped(data[0], document.object());
    if (!reference)
        return 0;

    const QString key = Reference::makeKey(reference->author, reference->year, {});
    if (!Reference::isValidKey(key))
        fail("A looked-up entry got an invalid key", answer);
    reference->key = key;

    // Saved in settings.json and read again, the entry is the same; its time
    // stamp is set to a whole second, which the file keeps exactly.
    reference->updatedAt = Date::fromUnixSeconds(1'700'000'000);
    const QJsonObject saved = reference->toJson();
    const QByteArray savedText = QJsonDocument(saved).toJson(QJsonDocument::Compact);
    const std::optional<Reference> read = Reference::fromJson(QJsonDocument::fromJson(savedText).object());
    if (!read || read->toJson() != saved)
        fail("A looked-up entry does not read back as saved", savedText);

    (void)reference->identityKeys();
    (void)CitationFormatter::authorLabel(*reference);
    for (const CitationStyle style : {CitationStyle::ama, CitationStyle::apa, CitationStyle::chicago,
             CitationStyle::harvard, CitationStyle::mla, CitationStyle::vancouver}) {
        for (const DocumentLanguage language : {DocumentLanguage::english, DocumentLanguage::german}) {
            DocumentLabels labels = DocumentLabels::standard();
            labels.language = language;
            if (CitationFormatter::bibliographyEntry(*reference, style, 1, labels, u"a").isEmpty())
                fail("A looked-up entry prints as nothing", savedText);
        }
    }
    return 0;
}
