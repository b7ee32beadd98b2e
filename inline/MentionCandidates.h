#pragma once

// What the @-mention panel offers: one row per candidate, grouped into titled
// sections, rebuilt from scratch for every query from the raw material the
// editor gathers (references, Zotero items, numbered elements, supplements and
// live values). Pure functions, any thread.

#include "model/Reference.h"
#include "model/ReferenceKind.h"
#include "model/ZoteroItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

enum class MentionKind { citation, zotero, zoteroHint, figure, table, equation, supplement, value };

struct MentionCandidate {
    // "cite:key", "zotero:users/0:KEY", "el:fig:2", "supp:supp-data",
    // "val:python:x", "zotero:hint"; the panel's selection follows it.
    QString id;
    MentionKind kind = MentionKind::citation;
    QString label;
    QString detail; // empty: no second line
    QString trailing; // empty: nothing at the row's right end
    std::optional<QString> citationKey;
    std::optional<ReferenceKind> elementKind;
    std::optional<int> elementNumber;
    // The element's id, or the supplement's "supp-" id.
    std::optional<QString> elementID;
    std::optional<QString> valueExpression;
    std::optional<QString> valueLanguageRaw;
    std::optional<ZoteroItem> zoteroItem;

    bool operator==(const MentionCandidate&) const = default;
};

struct MentionSection {
    QString title;
    QList<MentionCandidate> candidates;

    bool operator==(const MentionSection&) const = default;
};

struct MentionElementCandidate {
    ReferenceKind kind = ReferenceKind::figure;
    int number = 0;
    QString label; // "Figure 2"
    QString caption;
    std::optional<QString> id;

    bool operator==(const MentionElementCandidate&) const = default;
};

struct MentionSupplementCandidate {
    QString label; // "Supplement S1"
    QString title;
    QString referenceID; // "supp-" + slug
    int number = 0;

    bool operator==(const MentionSupplementCandidate&) const = default;
};

struct MentionValueCandidate {
    QString name;
    QString languageRaw; // "python", "r" or "latex"
    std::optional<QString> value; // none until a value was captured

    bool operator==(const MentionValueCandidate&) const = default;
};

// The whole material of one refresh.
struct MentionMaterial {
    QList<Reference> references;
    QList<MentionElementCandidate> elements;
    QList<MentionValueCandidate> values;
    QList<MentionSupplementCandidate> supplements;
    QList<ZoteroItem> zoteroItems;
    std::optional<QString> zoteroHint;
};

// Sections shown for an empty query keep this many rows each.
constexpr qsizetype mentionSectionLimitWithoutQuery = 5;

// The sections for the query (trimmed of blanks and tabs), in the order
// Citations, Zotero, Figures, Tables, Equations, Supplements, Values; empty
// sections are left out.
QList<MentionSection> buildMentionSections(const QString& query, const MentionMaterial& material);

// The references matching the query (key, author, title, container title),
// those whose key starts with the query first, library order otherwise.
QList<Reference> filterMentionReferences(const QList<Reference>& references, const QString& query);

// The elements whose label or caption contains the query, in their order.
QList<MentionElementCandidate> filterMentionElements(
    const QList<MentionElementCandidate>& elements, const QString& query);

MentionCandidate mentionCandidate(const ZoteroItem& item);

// "Citations", "Zotero", ... for the kind's section.
QString mentionSectionTitle(MentionKind kind);

} // namespace lumivarka
