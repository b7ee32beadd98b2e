#pragma once

// The kinds of work a bibliography entry can be, and how each is stored in
// BibTeX terms.
//
// A reference keeps its kind as a free entry type text plus, for some kinds, an
// "entrysubtype" field; several kinds share one entry type ("article",
// "online", "unpublished", "report") and differ only by that subtype, and for
// each entry type exactly one kind has none. Imported BibTeX may use older or
// tool-specific entry types ("phdthesis", "techreport", "www"), which resolve
// through a fixed alias table.

#include "platform/RawEnum.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace lumivarka {

enum class ReferenceType {
    journalArticle,
    preprint,
    magazineArticle,
    newspaperArticle,
    book,
    bookChapter,
    referenceEntry,
    conferencePaper,
    presentation,
    report,
    guideline,
    thesis,
    standard,
    patent,
    legislation,
    legalCase,
    dataset,
    software,
    manual,
    webpage,
    blogPost,
    trialRegistration,
    video,
    audio,
    personalCommunication,
    unpublished,
    other,
};

template <>
struct EnumInfo<ReferenceType> {
    static constexpr std::array table{
        EnumCase{ReferenceType::journalArticle, u"journalArticle"},
        EnumCase{ReferenceType::preprint, u"preprint"},
        EnumCase{ReferenceType::magazineArticle, u"magazineArticle"},
        EnumCase{ReferenceType::newspaperArticle, u"newspaperArticle"},
        EnumCase{ReferenceType::book, u"book"},
        EnumCase{ReferenceType::bookChapter, u"bookChapter"},
        EnumCase{ReferenceType::referenceEntry, u"referenceEntry"},
        EnumCase{ReferenceType::conferencePaper, u"conferencePaper"},
        EnumCase{ReferenceType::presentation, u"presentation"},
        EnumCase{ReferenceType::report, u"report"},
        EnumCase{ReferenceType::guideline, u"guideline"},
        EnumCase{ReferenceType::thesis, u"thesis"},
        EnumCase{ReferenceType::standard, u"standard"},
        EnumCase{ReferenceType::patent, u"patent"},
        EnumCase{ReferenceType::legislation, u"legislation"},
        EnumCase{ReferenceType::legalCase, u"legalCase"},
        EnumCase{ReferenceType::dataset, u"dataset"},
        EnumCase{ReferenceType::software, u"software"},
        EnumCase{ReferenceType::manual, u"manual"},
        EnumCase{ReferenceType::webpage, u"webpage"},
        EnumCase{ReferenceType::blogPost, u"blogPost"},
        EnumCase{ReferenceType::trialRegistration, u"trialRegistration"},
        EnumCase{ReferenceType::video, u"video"},
        EnumCase{ReferenceType::audio, u"audio"},
        EnumCase{ReferenceType::personalCommunication, u"personalCommunication"},
        EnumCase{ReferenceType::unpublished, u"unpublished"},
        EnumCase{ReferenceType::other, u"other"},
    };
};

// The English name shown in the type picker, "Journal article".
QString label(ReferenceType type);

// The type picker's groups: seven, each titled, that together hold every
// kind once, in the order of the cases.
struct ReferenceTypeGroup {
    QString title;
    QList<ReferenceType> types;
};
const QList<ReferenceTypeGroup>& referenceTypeGroups();
// The entry type written for the kind, "article".
QString bibTeXType(ReferenceType type);
// The "entrysubtype" written for the kind; nothing for the kinds without one.
std::optional<QString> bibTeXSubtype(ReferenceType type);

// Further entry types of imported BibTeX and the kind each stands for
// ("phdthesis" is a thesis). Keys are lower case.
const QHash<QString, ReferenceType>& bibTeXAliases();

// The kind stored as this entry type and subtype. Both are trimmed of spaces
// and tabs and compared in lower case. A subtype that no kind of the entry type
// carries falls back to the kind without subtype ("article" with subtype
// "report" is a journal article); an unknown entry type gives nothing.
std::optional<ReferenceType> referenceTypeFromBibTeX(QStringView entryType, std::optional<QStringView> subtype);

// What the type picker works with: a known kind, or an entry type text that
// names no kind, kept as it is.
class ReferenceTypeChoice {
public:
    static ReferenceTypeChoice known(ReferenceType type) { return ReferenceTypeChoice(type); }
    static ReferenceTypeChoice raw(const QString& entryType) { return ReferenceTypeChoice(entryType); }

    bool isKnown() const { return std::holds_alternative<ReferenceType>(m_value); }
    // The kind of a known choice; nothing for a raw one.
    std::optional<ReferenceType> knownType() const;
    // The text of a raw choice; nothing for a known one.
    std::optional<QString> rawEntryType() const;

    bool operator==(const ReferenceTypeChoice&) const = default;

private:
    explicit ReferenceTypeChoice(std::variant<ReferenceType, QString> value)
        : m_value(std::move(value))
    {
    }

    std::variant<ReferenceType, QString> m_value;
};

size_t qHash(const ReferenceTypeChoice& choice, size_t seed = 0);

} // namespace lumivarka
