/*
 * Decides, for each kind of reference, which fields it offers for input and which field names the
 * place it appeared in. The slots of a kind are a specific list followed by a shared tail of DOI,
 * URL and note, with an access date where the kind calls for one; personal communication has its
 * own short list. Since hasSlot searches the same lists, it cannot disagree with them. Container
 * titles go the other way, from the stored fields of an entry through an ordered list of
 * candidates to the first that has text. A new kind needs a case in both switches.
 */
#include "model/ReferenceFieldSlot.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using Accessory = ReferenceFieldSlot::Accessory;

// Accessory and multi-line flag keep their defaults; slots that need either are written out in
// full. Designated initialisers must name the members in the order of their declaration.
ReferenceFieldSlot slot(const QString& field, const QString& label, const QString& placeholder)
{
    return ReferenceFieldSlot{.field = field, .label = label, .placeholder = placeholder};
}

// Separate from the tails because personal communication takes the note without DOI and URL.
ReferenceFieldSlot noteSlot()
{
    return ReferenceFieldSlot{
        .field = u"note"_s, .label = u"Note"_s, .placeholder = u"Anything worth remembering"_s, .isMultiline = true};
}

// DOI, URL and note: the kinds that are cited from their final version.
QList<ReferenceFieldSlot> tailA()
{
    return {
        ReferenceFieldSlot{
            .field = u"doi"_s, .label = u"DOI"_s, .placeholder = u"10.1038/171737a0"_s, .accessory = Accessory::doi},
        ReferenceFieldSlot{
            .field = u"url"_s, .label = u"URL"_s, .placeholder = u"https://\u2026"_s, .accessory = Accessory::url},
        noteSlot(),
    };
}

// As tail A, with the access date that works read online need.
QList<ReferenceFieldSlot> tailB()
{
    QList<ReferenceFieldSlot> tail = tailA();
    // Index 2 lies between URL and note, giving DOI, URL, access date, note. It depends on the
    // order in tailA and must move with it.
    tail.insert(2, slot(u"urldate"_s, u"Accessed"_s, u"2026-08-23"_s));
    return tail;
}

// Takes the list by value and extends its own copy. A journal article thus has 4 + 3 = 7 slots, a
// preprint 4 + 4 = 8.
QList<ReferenceFieldSlot> withTail(QList<ReferenceFieldSlot> specific, bool accessDate)
{
    specific.append(accessDate ? tailB() : tailA());
    return specific;
}

// Shows the " and " form in which BibTeX joins names, the one Reference keeps its authors in.
const QString twoEditors = u"Example, A. and Sample, B."_s;

// The broadest list, six specific slots and the long tail. It serves the kind "other" and also any
// value that the switch in slots() does not handle.
const QList<ReferenceFieldSlot>& otherSlots()
{
    // Assembled once; a function-local static is safe against concurrent first use.
    static const QList<ReferenceFieldSlot> slots = withTail(
        {
            slot(u"howpublished"_s, u"Published as"_s, u"Website, CD-ROM, \u2026"_s),
            slot(u"publisher"_s, u"Publisher"_s, u"Example Press"_s),
            slot(u"journal"_s, u"Journal"_s, u"Journal of Examples"_s),
            slot(u"volume"_s, u"Volume"_s, u"171"_s),
            slot(u"number"_s, u"Issue"_s, u"4356"_s),
            slot(u"pages"_s, u"Pages"_s, u"737\u2013738"_s),
        },
        true);
    return slots;
}

// The order is a ranking, as containerTitle stops at the first field with text. The names are
// storage names; the label a user sees for the same field differs from kind to kind.
QList<QString> containerFields(std::optional<ReferenceType> type)
{
    using enum ReferenceType;
    // An entry type that names no kind is treated as a journal article, whose four candidates are
    // also those of "other", so an unfamiliar entry can still show a container.
    switch (type.value_or(journalArticle)) {
    case journalArticle:
    case magazineArticle:
    case newspaperArticle:
    case other:
        return {u"journal"_s, u"booktitle"_s, u"publisher"_s, u"howpublished"_s};
    case preprint:
    case book:
    case dataset:
    case software:
        // For software the repository, kept in "publisher", comes before the developer in
        // "organization"; the developer appears only when no repository is given.
        return {u"publisher"_s, u"organization"_s};
    case bookChapter:
    case referenceEntry:
    case conferencePaper:
        // A chapter or paper is placed by its book or proceedings first. A conference paper
        // without proceedings falls back to the conference name, then to the publisher.
        return {u"booktitle"_s, u"eventtitle"_s, u"publisher"_s};
    case presentation:
        return {u"eventtitle"_s, u"address"_s};
    case report:
    case guideline:
    case legalCase:
    case unpublished:
        // "institution" is the issuing body of a guideline and the court of a legal case. The
        // reporter of a case, kept in "journal", is not considered.
        return {u"institution"_s, u"publisher"_s};
    case thesis:
        // The thesis form fills "school"; "institution" has no slot there and helps entries that
        // got the field in another way.
        return {u"school"_s, u"institution"_s};
    case standard:
    case manual:
    case webpage:
    case blogPost:
    case trialRegistration:
    case video:
    case audio:
        // None of these kinds has a slot for "publisher", so the second name matters only for
        // entries filled by other means than their slots.
        return {u"organization"_s, u"publisher"_s};
    case patent:
        return {u"holder"_s, u"address"_s};
    case legislation:
        // The number comes first because it holds the name of the act, as in "Regulation (EU)
        // 2017/745"; the official journal only stands in for it.
        return {u"number"_s, u"journal"_s};
    case personalCommunication:
        return {u"type"_s};
    }
    // Reached only by a value without a case. The empty list makes containerTitle return an empty
    // text.
    return {};
}

} // namespace

// Author, year and title are missing here because Reference has members for them. Many kinds share
// a field under different labels: "organization" is Website, Blog, Registry or Channel. As setType
// leaves such fields alone, their values survive a change of kind and reappear under the new
// label.
QList<ReferenceFieldSlot> ReferenceFieldSlot::slots(ReferenceType type)
{
    using enum ReferenceType;
    switch (type) {
    case journalArticle:
        // The flag false leaves out the access date; besides this kind only book, book chapter and
        // conference paper do so.
        return withTail(
            {slot(u"journal"_s, u"Journal"_s, u"Journal of Examples"_s), slot(u"volume"_s, u"Volume"_s, u"171"_s),
                slot(u"number"_s, u"Issue"_s, u"4356"_s), slot(u"pages"_s, u"Pages"_s, u"737\u2013738"_s)},
            false);
    case preprint:
        // The server is stored as "publisher" and its number as "eprint". No slot exists for
        // "eprinttype", which Reference::arxivIdentity needs before it accepts an eprint as an
        // arXiv id.
        return withTail({slot(u"publisher"_s, u"Server"_s, u"Example Preprint Server"_s),
                            slot(u"eprint"_s, u"Preprint ID"_s, u"2026.01.15.25320014"_s),
                            slot(u"version"_s, u"Version"_s, u"2"_s), slot(u"date"_s, u"Posted"_s, u"2026-01-15"_s)},
            true);
    case magazineArticle:
        return withTail({slot(u"journal"_s, u"Magazine"_s, u"Example Weekly"_s),
                            slot(u"date"_s, u"Date"_s, u"2026-03-14"_s), slot(u"pages"_s, u"Pages"_s, u"22\u201324"_s)},
            true);
    case newspaperArticle:
        // "pages" is free text, so a section name can stand before the page, as the placeholder
        // shows.
        return withTail(
            {slot(u"journal"_s, u"Newspaper"_s, u"The Example Times"_s), slot(u"date"_s, u"Date"_s, u"2026-03-14"_s),
                slot(u"pages"_s, u"Pages"_s, u"Wissen, p. 14"_s)},
            true);
    case book:
        return withTail(
            {slot(u"editor"_s, u"Editors"_s, twoEditors), slot(u"publisher"_s, u"Publisher"_s, u"Example Press"_s),
                slot(u"address"_s, u"Place"_s, u"Berlin"_s), slot(u"edition"_s, u"Edition"_s, u"3"_s),
                slot(u"series"_s, u"Series"_s, u"Example Press Textbooks"_s),
                slot(u"isbn"_s, u"ISBN"_s, u"978-3-662-12345-6"_s)},
            false);
    case bookChapter:
        return withTail(
            {slot(u"booktitle"_s, u"Book title"_s, u"Handbuch Notfallmedizin"_s),
                slot(u"editor"_s, u"Editors"_s, twoEditors), slot(u"publisher"_s, u"Publisher"_s, u"Example Press"_s),
                slot(u"address"_s, u"Place"_s, u"Berlin"_s), slot(u"edition"_s, u"Edition"_s, u"3"_s),
                slot(u"pages"_s, u"Pages"_s, u"112\u2013130"_s)},
            false);
    case referenceEntry:
        // The editors have an empty placeholder here, so this slot gives no sample text, unlike
        // the same slot of a book.
        return withTail(
            {slot(u"booktitle"_s, u"Reference work"_s, u"Example Clinical Dictionary"_s),
                slot(u"editor"_s, u"Editors"_s, QString()), slot(u"publisher"_s, u"Publisher"_s, u"Example Press"_s),
                slot(u"edition"_s, u"Edition"_s, u"269"_s), slot(u"pages"_s, u"Pages"_s, u"1421"_s)},
            true);
    case conferencePaper:
        return withTail({slot(u"booktitle"_s, u"Proceedings"_s, u"Proceedings of the 42nd Annual Meeting"_s),
                            slot(u"eventtitle"_s, u"Conference"_s, u"Annual Meeting of the Example Society 2026"_s),
                            slot(u"address"_s, u"Location"_s, u"Berlin, Germany"_s),
                            slot(u"publisher"_s, u"Publisher"_s, u"Example Press"_s),
                            slot(u"pages"_s, u"Pages"_s, u"112\u2013130"_s)},
            false);
    case presentation:
        return withTail(
            {slot(u"eventtitle"_s, u"Event"_s, u"Example Congress 2026"_s),
                slot(u"type"_s, u"Kind"_s, u"Conference presentation"_s),
                slot(u"address"_s, u"Location"_s, u"Hamburg, Germany"_s), slot(u"date"_s, u"Date"_s, u"2026-12-03"_s)},
            true);
    case report:
        return withTail({slot(u"institution"_s, u"Institution"_s, u"Example Institute of Public Health"_s),
                            slot(u"type"_s, u"Kind"_s, u"Technical report"_s),
                            slot(u"number"_s, u"Report no."_s, u"EIPH-2026-07"_s),
                            slot(u"address"_s, u"Place"_s, u"Berlin"_s), slot(u"pages"_s, u"Pages"_s, u"1\u201348"_s)},
            true);
    case guideline:
        // "date" holds the start of validity here, not a day of publication; other kinds use the
        // same field for granted, decided or posted.
        return withTail(
            {slot(u"institution"_s, u"Issuing body"_s, u"EXA"_s), slot(u"number"_s, u"Register no."_s, u"187-023"_s),
                slot(u"version"_s, u"Version"_s, u"3.0"_s), slot(u"date"_s, u"Valid from"_s, u"2026-02-01"_s)},
            true);
    case thesis:
        return withTail(
            {slot(u"type"_s, u"Degree"_s, u"PhD thesis"_s), slot(u"school"_s, u"University"_s, u"Example University"_s),
                slot(u"address"_s, u"Place"_s, u"Berlin"_s), slot(u"pages"_s, u"Pages"_s, u"1\u2013142"_s)},
            true);
    case standard:
        return withTail(
            {slot(u"organization"_s, u"Organization"_s, u"ISO"_s), slot(u"number"_s, u"Number"_s, u"ISO 14971:2019"_s),
                slot(u"type"_s, u"Kind"_s, u"International standard"_s), slot(u"address"_s, u"Place"_s, u"Geneva"_s)},
            true);
    case patent:
        return withTail(
            {slot(u"number"_s, u"Patent no."_s, u"US 9,123,456 B2"_s),
                slot(u"holder"_s, u"Holder"_s, u"Example Devices Inc."_s), slot(u"type"_s, u"Kind"_s, u"Patent"_s),
                slot(u"address"_s, u"Jurisdiction"_s, u"United States"_s),
                slot(u"date"_s, u"Granted"_s, u"2026-04-22"_s)},
            true);
    case legislation:
        return withTail(
            {slot(u"number"_s, u"Reference"_s, u"Regulation (EU) 2017/745"_s),
                slot(u"journal"_s, u"Official journal"_s, u"OJ L 117"_s), slot(u"pages"_s, u"Pages"_s, u"1\u2013175"_s),
                slot(u"date"_s, u"In force"_s, u"2017-05-05"_s)},
            true);
    case legalCase:
        // Court and reporter borrow "institution" and "journal", so a case turned into a journal
        // article shows its reporter as the journal.
        return withTail(
            {slot(u"institution"_s, u"Court"_s, u"Example Federal Court"_s),
                slot(u"number"_s, u"File no."_s, u"VI ZR 123/25"_s), slot(u"journal"_s, u"Reporter"_s, u"EXR"_s),
                slot(u"pages"_s, u"Pages"_s, u"1204\u20131208"_s), slot(u"date"_s, u"Decided"_s, u"2026-01-20"_s)},
            true);
    case dataset:
        return withTail({slot(u"publisher"_s, u"Repository"_s, u"Example Data Repository"_s),
                            slot(u"version"_s, u"Version"_s, u"1.2.0"_s), slot(u"type"_s, u"Kind"_s, u"Data set"_s)},
            true);
    case software:
        return withTail({slot(u"publisher"_s, u"Repository"_s, u"Example Code Hosting"_s),
                            slot(u"version"_s, u"Version"_s, u"4.3.1"_s),
                            slot(u"organization"_s, u"Developer"_s, u"Example Project Core Team"_s)},
            true);
    case manual:
        // The slot labelled Publisher writes "organization", not "publisher"; containerFields
        // looks there first for this kind.
        return withTail({slot(u"organization"_s, u"Publisher"_s, u"Example Devices Inc."_s),
                            slot(u"version"_s, u"Version"_s, u"6.29"_s), slot(u"address"_s, u"Place"_s, u"Berlin"_s),
                            slot(u"number"_s, u"Document no."_s, u"EXD-200"_s)},
            true);
    case webpage:
        return withTail({slot(u"organization"_s, u"Website"_s, u"Example International Organization"_s),
                            slot(u"date"_s, u"Published"_s, u"2026-01-15"_s)},
            true);
    case blogPost:
        return withTail(
            {slot(u"organization"_s, u"Blog"_s, u"Example Blog"_s), slot(u"date"_s, u"Published"_s, u"2026-01-15"_s)},
            true);
    case trialRegistration:
        return withTail(
            {slot(u"organization"_s, u"Registry"_s, u"Example Trial Registry"_s),
                slot(u"number"_s, u"Number"_s, u"NCT04123456"_s), slot(u"date"_s, u"Registered"_s, u"2026-01-15"_s)},
            true);
    case video:
        return withTail({slot(u"organization"_s, u"Channel"_s, u"Example Press Channel"_s),
                            slot(u"type"_s, u"Kind"_s, u"Video"_s), slot(u"date"_s, u"Published"_s, u"2026-01-15"_s)},
            true);
    case audio:
        // "number" carries the episode here, the same field that is the issue of a journal
        // article.
        return withTail(
            {slot(u"organization"_s, u"Series"_s, u"Example Podcast"_s), slot(u"number"_s, u"Episode"_s, u"1120"_s),
                slot(u"date"_s, u"Published"_s, u"2026-01-15"_s)},
            true);
    case personalCommunication:
        // Built without withTail: there is no DOI, URL or access date, only medium, date and note.
        return {slot(u"type"_s, u"Medium"_s, u"Email"_s), slot(u"date"_s, u"Date"_s, u"2026-03-14"_s), noteSlot()};
    case unpublished:
        return withTail({slot(u"institution"_s, u"Institution"_s, u"Example University Hospital"_s),
                            slot(u"type"_s, u"Status"_s, u"Manuscript submitted for publication"_s),
                            slot(u"date"_s, u"Date"_s, u"2026-03-14"_s)},
            true);
    case other:
        return otherSlots();
    }
    // Catches a value outside the listed kinds, so that a caller still gets usable slots.
    return otherSlots();
}

// Compares the exact stored name, case included, and searches the tail as well: "urldate" is found
// for a webpage but not for a journal article. "title" is found for no kind, being a member of
// Reference. The list is built anew on each call for kinds other than "other".
bool ReferenceFieldSlot::hasSlot(ReferenceType type, QStringView field)
{
    for (const ReferenceFieldSlot& slot : slots(type)) {
        if (slot.field == field)
            return true;
    }
    return false;
}

QString containerTitle(const Reference& reference)
{
    for (const QString& field : containerFields(reference.referenceType())) {
        const auto found = reference.fields.constFind(field);
        // Empty texts must be skipped, since reading from JSON keeps them. A chapter with an empty
        // "booktitle", no "eventtitle" and the publisher "Example Press" gives "Example Press". A
        // text of spaces alone counts as filled.
        if (found != reference.fields.constEnd() && !found->isEmpty())
            return *found;
    }
    return QString();
}

} // namespace lumivarka
