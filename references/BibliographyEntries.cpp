/*
 * Writes one bibliography entry as text in the language of the document. bibliographyEntry
 * collects names, labelled title, date and link, then takes one of two layouts: periodicals get
 * container, volume and pages, and other kinds get the parts that detailParts lists. An empty
 * string stands for a missing part throughout, and joinedSentences drops such parts before it sets
 * the periods. Fixed words come from one table per language, which also names the locale for the
 * ICU formatters that write dates and ordinals. Those formatters are built on first use and kept
 * per thread.
 */
#include "references/BibliographyEntries.h"

#include "model/AuthorNames.h"
#include "model/ReferenceFieldSlot.h"
#include "model/ReferenceType.h"
#include "platform/Unicode.h"
#include "references/InTextCitations.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace lumivarka::CitationFormatter {

namespace {

// Filled by position from the lists in words(). All members but the last are QString, so a word
// added or moved in one place only could compile and still print under the wrong label.
struct Words {
    QString preprint;
    QString presentation;
    QString dataset;
    QString software;
    QString video;
    QString audio;
    QString personalCommunication;
    QString unpublished;
    QString doctoralThesis;
    QString mastersThesis;
    QString thesis;
    QString reportNumber;
    QString registerNumber;
    QString standardNumber;
    QString patentNumber;
    QString registrationNumber;
    QString episode;
    QString editor;
    QString editors;
    // Printed after an ordinal, as in "2nd ed.". It is separate from the editor's abbreviation,
    // which is a different word in German and French.
    QString edition;
    QString containerPrefix;
    QString version;
    // Ends in a space because the date is appended directly.
    QString accessPrefix;
    // ICU locale name from which the date and ordinal formatters are built.
    const char* locale;
};

// The tables are built on first use and live until the program ends, so the returned reference
// stays valid. A value outside the enumeration gets English.
const Words& words(DocumentLanguage language)
{
    static const Words english{u"Preprint"_s, u"Presentation"_s, u"Data set"_s, u"Computer software"_s, u"Video"_s,
        u"Audio"_s, u"Personal communication"_s, u"Unpublished"_s, u"PhD thesis"_s, u"Master's thesis"_s, u"Thesis"_s,
        u"Report No."_s, u"Register No."_s, u"Standard No."_s, u"Patent No."_s, u"Registration No."_s, u"Episode"_s,
        u"ed."_s, u"eds."_s, u"ed."_s, u"In"_s, u"Version"_s, u"accessed "_s, "en"};
    static const Words german{u"Preprint"_s, u"Vortrag"_s, u"Datensatz"_s, u"Software"_s, u"Video"_s, u"Audio"_s,
        u"Persönliche Mitteilung"_s, u"Unveröffentlicht"_s, u"Dissertation"_s, u"Masterarbeit"_s, u"Dissertation"_s,
        u"Bericht Nr."_s, u"Registernummer"_s, u"Norm Nr."_s, u"Patent Nr."_s, u"Registriernummer"_s, u"Folge"_s,
        u"Hrsg."_s, u"Hrsg."_s, u"Aufl."_s, u"In"_s, u"Version"_s, u"abgerufen am "_s, "de"};
    static const Words french{u"Prépublication"_s, u"Présentation"_s, u"Jeu de données"_s, u"Logiciel"_s, u"Vidéo"_s,
        u"Audio"_s, u"Communication personnelle"_s, u"Non publié"_s, u"Thèse de doctorat"_s, u"Mémoire de master"_s,
        u"Thèse"_s, u"Rapport n°"_s, u"N° de registre"_s, u"Norme n°"_s, u"Brevet n°"_s, u"N° d'enregistrement"_s,
        u"Épisode"_s, u"dir."_s, u"dir."_s, u"éd."_s, u"Dans"_s, u"Version"_s, u"consulté le "_s, "fr"};
    static const Words spanish{u"Preprint"_s, u"Presentación"_s, u"Conjunto de datos"_s, u"Software"_s, u"Vídeo"_s,
        u"Audio"_s, u"Comunicación personal"_s, u"Inédito"_s, u"Tesis doctoral"_s, u"Tesis de máster"_s, u"Tesis"_s,
        u"Informe n.º"_s, u"N.º de registro"_s, u"Norma n.º"_s, u"Patente n.º"_s, u"N.º de registro"_s, u"Episodio"_s,
        u"ed."_s, u"eds."_s, u"ed."_s, u"En"_s, u"Versión"_s, u"consultado el "_s, "es"};
    switch (language) {
    case DocumentLanguage::english:
        return english;
    case DocumentLanguage::german:
        return german;
    case DocumentLanguage::french:
        return french;
    case DocumentLanguage::spanish:
        return spanish;
    }
    return english;
}

::icu::UnicodeString toIcu(QStringView text)
{
    // The length is passed because a view need not end in a null character.
    return ::icu::UnicodeString(text.utf16(), static_cast<int32_t>(text.size()));
}

QString fromIcu(const ::icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

constexpr int languageCount = 4;

// The enumerator's value serves directly as an array index, so it must lie from 0 to languageCount
// - 1. A new language needs a larger count as well as a word table.
int languageIndex(DocumentLanguage language)
{
    return static_cast<int>(language);
}

// ICU formatters are not safe to share between threads and costly to build,
// so each thread keeps its own, made on first use.
struct DateFormatters {
    std::array<std::unique_ptr<::icu::SimpleDateFormat>, 3> readers;
    std::array<std::unique_ptr<::icu::SimpleDateFormat>, languageCount> dayWriters;
    std::array<std::unique_ptr<::icu::SimpleDateFormat>, languageCount> monthWriters;
    std::array<std::unique_ptr<::icu::RuleBasedNumberFormat>, languageCount> ordinals;
};

DateFormatters& formatters()
{
    thread_local DateFormatters cache;
    return cache;
}

// Reading and writing both use GMT, so a date parsed as midnight is written as the same day
// whatever the zone of the machine. The format takes ownership of the zone. Returns null when ICU
// cannot build the format.
std::unique_ptr<::icu::SimpleDateFormat> gmtFormat(const ::icu::UnicodeString& pattern, const ::icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<::icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    format->adoptTimeZone(::icu::TimeZone::createTimeZone(u"GMT"));
    return format;
}

::icu::SimpleDateFormat* reader(int index)
{
    // Index 2 is the one pattern without a day, which formattedDate relies on.
    static constexpr std::array<const char16_t*, 3> patterns{u"yyyy-MM-dd", u"yyyy/MM/dd", u"yyyy-MM"};
    std::unique_ptr<::icu::SimpleDateFormat>& slot = formatters().readers[index];
    if (!slot) {
        slot = gmtFormat(::icu::UnicodeString(patterns[index]), ::icu::Locale("en_US_POSIX"));
        // Strict parsing rejects a month 13 instead of rolling it over into the next year.
        if (slot)
            slot->setLenient(false);
    }
    return slot.get();
}

::icu::SimpleDateFormat* writer(DocumentLanguage language, bool withDay)
{
    auto& slots = withDay ? formatters().dayWriters : formatters().monthWriters;
    std::unique_ptr<::icu::SimpleDateFormat>& slot = slots[languageIndex(language)];
    if (!slot) {
        const ::icu::Locale locale(words(language).locale);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<::icu::DateTimePatternGenerator> generator(
            ::icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status) || !generator)
            return nullptr;
        // The skeleton names only the fields wanted; ICU picks their order and punctuation for the
        // language. English gives "May 3, 2021", German "3. Mai 2021".
        const ::icu::UnicodeString pattern
            = generator->getBestPattern(::icu::UnicodeString(withDay ? u"yMMMMd" : u"yMMMM"), status);
        if (U_FAILURE(status))
            return nullptr;
        slot = gmtFormat(pattern, locale);
    }
    return slot.get();
}

// Writes a number as the ordinal of the language, "2nd" in English. A formatter that failed to
// build is discarded, so that a later call tries again instead of using it.
std::optional<QString> ordinal(qint64 value, DocumentLanguage language)
{
    std::unique_ptr<::icu::RuleBasedNumberFormat>& slot = formatters().ordinals[languageIndex(language)];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot = std::make_unique<::icu::RuleBasedNumberFormat>(
            ::icu::URBNF_ORDINAL, ::icu::Locale(words(language).locale), status);
        if (U_FAILURE(status)) {
            slot.reset();
            return std::nullopt;
        }
    }
    ::icu::UnicodeString text;
    slot->format(static_cast<int64_t>(value), text);
    return fromIcu(text);
}

// A missing field reads as an empty string, so callers treat missing and empty alike.
QString field(const Reference& reference, const QString& name)
{
    return reference.fields.value(name);
}

QString trimmedField(const Reference& reference, const QString& name)
{
    return unicode::trimmingSpacesAndTabs(reference.fields.value(name));
}

// Braces only mark a name as one unit, so "{Some Society}" and "Some Society" count as the same
// body.
bool sameAsAuthor(const Reference& reference, const QString& value)
{
    return AuthorNames::strippingBraces(value) == AuthorNames::strippingBraces(reference.author);
}

// A field that only repeats the author (a body that is both) is left out.
QString distinct(const Reference& reference, const QString& name)
{
    const QString value = field(reference, name);
    return sameAsAuthor(reference, value) ? QString() : value;
}

QString labelledNumber(const Reference& reference, const QString& word)
{
    const QString number = field(reference, u"number"_s);
    return number.isEmpty() ? QString() : word + u' ' + number;
}

QString joinedNonEmpty(const QString& first, const QString& second, QStringView separator)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + separator.toString() + second;
}

QString versionText(const Reference& reference, const Words& w)
{
    const QString version = field(reference, u"version"_s);
    return version.isEmpty() ? QString() : w.version + u' ' + version;
}

// Accepts ASCII digits with an optional sign. After this check the conversion in editionText can
// fail only because the number is too large.
bool isDecimalInteger(QStringView text)
{
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return false;
    for (const QChar unit : digits) {
        if (unit < u'0' || unit > u'9')
            return false;
    }
    return true;
}

// Only a whole number becomes an ordinal: "2" gives "2nd ed.", while "Revised" is printed as
// stored. The stored text is also the fallback when the number is too large or the ordinal
// formatter cannot be built.
QString editionText(const Reference& reference, DocumentLanguage language)
{
    const QString edition = trimmedField(reference, u"edition"_s);
    if (edition.isEmpty() || !isDecimalInteger(edition))
        return edition;
    bool ok = false;
    const qint64 value = edition.toLongLong(&ok);
    if (!ok)
        return edition;
    const std::optional<QString> written = ordinal(value, language);
    return written ? *written + u' ' + words(language).edition : edition;
}

// German uses one abbreviation for one page or many. Elsewhere a hyphen, an en dash or a comma
// marks several pages: "12–18" gives "pp. 12–18" and "12" gives "p. 12".
QString pagesText(const Reference& reference, DocumentLanguage language)
{
    const QString pages = trimmedField(reference, u"pages"_s);
    if (pages.isEmpty())
        return pages;
    QString prefix;
    if (language == DocumentLanguage::german)
        prefix = u"S."_s;
    else if (pages.contains(u'-') || pages.contains(u'\u2013') || pages.contains(u','))
        prefix = u"pp."_s;
    else
        prefix = u"p."_s;
    return prefix + u' ' + pages;
}

QString publisherPlace(const Reference& reference)
{
    return joinedNonEmpty(field(reference, u"address"_s), field(reference, u"publisher"_s), u": ");
}

QString editorPhrase(const Reference& reference, const Words& w)
{
    const QString editor = field(reference, u"editor"_s);
    if (editor.isEmpty() || sameAsAuthor(reference, editor))
        return QString();
    const QString names = nameList(editor);
    // nameList puts an ampersand before the last of two or more names, and that sign selects the
    // plural here.
    return names + u" ("_s + (names.contains(u'&') ? w.editors : w.editor) + u')';
}

// Gives "In: names (ed.), title". Without a title the whole phrase is left out, editors included.
QString containerPhrase(const Reference& reference, const QString& title, const Words& w)
{
    if (title.isEmpty())
        return QString();
    const QString editors = editorPhrase(reference, w);
    return w.containerPrefix + u": "_s + (editors.isEmpty() ? QString() : editors + u", "_s) + title;
}

QString journalAndPages(const Reference& reference, DocumentLanguage language)
{
    return joinedNonEmpty(field(reference, u"journal"_s), pagesText(reference, language), u", ");
}

// Chooses the layout in bibliographyEntry. A reference without a known type counts as a
// periodical, which matters because detailParts has nothing to give for it.
bool isPeriodical(std::optional<ReferenceType> type)
{
    using enum ReferenceType;
    return !type || *type == journalArticle || *type == magazineArticle || *type == newspaperArticle || *type == other;
}

QString withTypeField(const Reference& reference, const QString& fallback)
{
    const QString type = field(reference, u"type"_s);
    return type.isEmpty() ? fallback : type;
}

} // namespace

// The comma stands before the ampersand even with two names: "A, & B", and with three "A, B, & C".
// The size check must come first, since takeLast needs a list that is not empty.
QString nameList(QStringView authorList)
{
    QStringList names;
    for (const AuthorNames::Entry& entry : AuthorNames::entries(authorList))
        names.append(entry.name);
    if (names.size() < 2)
        return names.isEmpty() ? QString() : names.first();
    const QString last = names.takeLast();
    return names.join(u", "_s) + u", & "_s + last;
}

// Where withTypeField is used, the reference's own "type" field replaces the standard word.
// Preprint and software keep the standard word, and a report has a label only if the field is
// filled.
std::optional<QString> typeLabel(const Reference& reference, DocumentLanguage language)
{
    const Words& w = words(language);
    const std::optional<ReferenceType> type = reference.referenceType();
    if (!type)
        return std::nullopt;
    using enum ReferenceType;
    switch (*type) {
    case preprint:
        return w.preprint;
    case presentation:
        return withTypeField(reference, w.presentation);
    case report: {
        const QString kind = field(reference, u"type"_s);
        return kind.isEmpty() ? std::nullopt : std::optional<QString>(kind);
    }
    case thesis: {
        // The entry type tells the level of the thesis; anything but the three names tested gets
        // the general word.
        const QString entryType = reference.entryType.toLower();
        if (entryType == u"phdthesis")
            return withTypeField(reference, w.doctoralThesis);
        if (entryType == u"mastersthesis" || entryType == u"mathesis")
            return withTypeField(reference, w.mastersThesis);
        return withTypeField(reference, w.thesis);
    }
    case dataset:
        return withTypeField(reference, w.dataset);
    case software:
        return w.software;
    case video:
        return withTypeField(reference, w.video);
    case audio:
        return withTypeField(reference, w.audio);
    case personalCommunication:
        return withTypeField(reference, w.personalCommunication);
    case unpublished:
        return withTypeField(reference, w.unpublished);
    default:
        return std::nullopt;
    }
}

QString titleWithTypeLabel(const Reference& reference, DocumentLanguage language)
{
    const QString label = typeLabel(reference, language).value_or(QString());
    if (label.isEmpty())
        return reference.title;
    if (reference.title.isEmpty())
        return u'[' + label + u']';
    return reference.title + u" ["_s + label + u']';
}

// Tries the patterns in turn: in English "2021-05-03" gives "May 3, 2021" and "2021-05" gives "May
// 2021". Text that fits none, such as "Spring 2020", comes back trimmed but otherwise as stored,
// and so does a date whose writer cannot be built.
QString formattedDate(QStringView date, DocumentLanguage language)
{
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(date);
    if (trimmed.isEmpty())
        return QString();
    const ::icu::UnicodeString text = toIcu(trimmed);
    for (int i = 0; i < 3; ++i) {
        ::icu::SimpleDateFormat* format = reader(i);
        if (!format)
            continue;
        ::icu::ParsePosition position(0);
        const UDate parsed = format->parse(text, position);
        // ICU may stop before the end of the text and still report success, so the position is
        // checked too. Otherwise "2021-05-03 to 06" would lose its tail.
        if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
            continue;
        ::icu::SimpleDateFormat* out = writer(language, i != 2);
        if (!out)
            break;
        ::icu::UnicodeString written;
        out->format(parsed, written);
        return fromIcu(written);
    }
    return trimmed.toString();
}

QString dateText(const Reference& reference, DocumentLanguage language)
{
    const QString date = trimmedField(reference, u"date"_s);
    const qint64 year = reference.year;
    if (year != 0) {
        // A biblatex "date" also fills the year of a kind cited by its year
        // alone (a journal article); only kinds that carry a date print it.
        const std::optional<ReferenceType> type = reference.referenceType();
        const bool dated = type && ReferenceFieldSlot::hasSlot(*type, u"date");
        // The full date is printed only if it begins with the year and holds more than it. With
        // year 2019, "2019-05-03" is used, while "2020-01-02" gives way to the plain year.
        if (dated && date.size() >= 5 && date.startsWith(QString::number(year)))
            return formattedDate(date, language);
        return year >= 1 ? QString::number(year) : u"n.d."_s;
    }
    if (date.size() <= 4)
        return u"n.d."_s;
    const QString formatted = formattedDate(date, language);
    return formatted.isEmpty() ? u"n.d."_s : formatted;
}

// A DOI wins over a URL and is printed without an access date. Its prefix is put before the field
// as stored, so the field is expected to hold the bare identifier.
QString linkText(const Reference& reference, CitationStyle style, DocumentLanguage language)
{
    const QString doi = field(reference, u"doi"_s);
    if (!doi.isEmpty())
        return isNumeric(style) ? u"doi:"_s + doi : u"https://doi.org/"_s + doi;
    const QString url = field(reference, u"url"_s);
    if (url.isEmpty())
        return QString();
    const QString accessed = formattedDate(field(reference, u"urldate"_s), language);
    if (accessed.isEmpty())
        return url;
    return url + u" ("_s + words(language).accessPrefix + accessed + u')';
}

// Numeric entries pass ":" and get "12(3):45–67"; the others pass ", " and get "12(3), 45–67".
// Missing parts take their punctuation with them, so pages alone print without a separator.
QString volumeIssuePages(const Reference& reference, QStringView separator)
{
    QString text = field(reference, u"volume"_s);
    const QString number = field(reference, u"number"_s);
    if (!number.isEmpty())
        text += u'(' + number + u')';
    const QString pages = field(reference, u"pages"_s);
    if (!pages.isEmpty())
        text = text.isEmpty() ? pages : text + separator.toString() + pages;
    return text;
}

// Gives the parts that follow the title of a reference that is not a periodical, in printing
// order. Missing ones are returned as empty strings for joinedSentences to drop, so the branches
// need not test for them. The switch has no default, so the compiler can point out a kind added
// without a case.
QStringList detailParts(const Reference& reference, DocumentLanguage language)
{
    const Words& w = words(language);
    const std::optional<ReferenceType> type = reference.referenceType();
    if (!type)
        return {};
    const auto f = [&](const QString& name) { return field(reference, name); };
    using enum ReferenceType;
    switch (*type) {
    case preprint:
        return {joinedNonEmpty(f(u"publisher"_s), f(u"eprint"_s), u":"), versionText(reference, w)};
    case book:
        return {
            editorPhrase(reference, w), editionText(reference, language), f(u"series"_s), publisherPlace(reference)};
    case bookChapter:
    case referenceEntry:
        return {containerPhrase(reference, f(u"booktitle"_s), w), editionText(reference, language),
            publisherPlace(reference), pagesText(reference, language)};
    case conferencePaper: {
        // A paper without a book title falls back to the name of the event.
        const QString container = f(u"booktitle"_s).isEmpty() ? f(u"eventtitle"_s) : f(u"booktitle"_s);
        return {containerPhrase(reference, container, w), publisherPlace(reference), pagesText(reference, language)};
    }
    case presentation:
        return {f(u"eventtitle"_s), f(u"address"_s)};
    case report:
        return {f(u"institution"_s), labelledNumber(reference, w.reportNumber), f(u"address"_s)};
    case guideline:
        return {f(u"institution"_s), labelledNumber(reference, w.registerNumber), versionText(reference, w)};
    case thesis:
        return {f(u"school"_s), f(u"address"_s)};
    case standard:
        return {distinct(reference, u"organization"_s), labelledNumber(reference, w.standardNumber), f(u"address"_s)};
    case patent:
        return {labelledNumber(reference, w.patentNumber), distinct(reference, u"holder"_s), f(u"address"_s)};
    case legislation:
        return {f(u"number"_s), journalAndPages(reference, language)};
    case legalCase:
        return {f(u"institution"_s), f(u"number"_s), journalAndPages(reference, language)};
    case dataset:
        return {f(u"publisher"_s), versionText(reference, w)};
    case software:
        return {distinct(reference, u"organization"_s), f(u"publisher"_s), versionText(reference, w)};
    case manual:
        return {distinct(reference, u"organization"_s), versionText(reference, w), f(u"address"_s)};
    case webpage:
    case blogPost:
    case video:
        return {distinct(reference, u"organization"_s)};
    case trialRegistration:
        return {distinct(reference, u"organization"_s), labelledNumber(reference, w.registrationNumber)};
    case audio:
        return {distinct(reference, u"organization"_s), labelledNumber(reference, w.episode)};
    case unpublished:
        return {f(u"institution"_s)};
    case journalArticle:
    case magazineArticle:
    case newspaperArticle:
    case personalCommunication:
    case other:
        return {};
    }
    return {};
}

// Makes each part a sentence. Final periods are removed first and set again by the join, so "2nd
// ed." does not end in two. If no part has text left, the result is empty rather than a lone
// period.
QString joinedSentences(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        QStringView text = unicode::trimmedSpacesAndTabs(part);
        while (text.endsWith(u'.'))
            text.chop(1);
        // A part made only of periods would otherwise print as a stray ". .".
        if (!text.isEmpty())
            kept.append(text.toString());
    }
    if (kept.isEmpty())
        return QString();
    return kept.join(u". "_s) + u'.';
}

// Only numeric styles use the number, and only the others use the year suffix. Numeric entries
// print the date towards the end, while the others print it in the head, right after the names.
QString bibliographyEntry(const Reference& reference, CitationStyle style, qsizetype number,
    const DocumentLabels& labels, QStringView yearSuffix)
{
    const DocumentLanguage language = labels.language;
    const bool numeric = isNumeric(style);
    const QString authors = nameList(reference.author);
    const QString title = titleWithTypeLabel(reference, language);
    QString date = dateText(reference, language);
    // The suffix must follow the digits of the year, wherever they stand in the written date: "May
    // 3, 2021" with "a" gives "May 3, 2021a". An undated reference has no such digits and gets
    // none.
    if (!numeric && !yearSuffix.isEmpty() && reference.year > 0) {
        const QString digits = QString::number(reference.year);
        const qsizetype at = date.indexOf(digits);
        if (at >= 0)
            date.insert(at + digits.size(), yearSuffix);
    }
    const QString link = linkText(reference, style, language);
    const QString head = authors.isEmpty() ? u'(' + date + u')' : authors + u" ("_s + date + u')';

    QStringList parts;
    const std::optional<ReferenceType> type = reference.referenceType();
    if (isPeriodical(type)) {
        // The first filled field of the three names the container.
        QString container = field(reference, u"journal"_s);
        if (container.isEmpty())
            container = field(reference, u"publisher"_s);
        if (container.isEmpty())
            container = field(reference, u"howpublished"_s);
        if (numeric) {
            const QString details = volumeIssuePages(reference, u":");
            // The date is tied to the volume details by a semicolon, as in "2021;12(3):45–67", and
            // stands alone when there are none.
            parts = {authors, title, container, details.isEmpty() ? date : date + u';' + details, link};
        } else {
            parts = {head, title, joinedNonEmpty(container, volumeIssuePages(reference, u", "), u", "), link};
        }
    } else {
        const QStringList details = detailParts(reference, language);
        parts = numeric ? QStringList{authors, title} : QStringList{head, title};
        parts.append(details);
        if (numeric)
            parts.append(date);
        parts.append(link);
    }
    const QString entry = joinedSentences(parts);
    return numeric ? QString::number(number) + u". "_s + entry : entry;
}

} // namespace lumivarka::CitationFormatter
