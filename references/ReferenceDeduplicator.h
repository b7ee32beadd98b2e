#pragma once

// When two references describe the same work, how one is merged into another,
// and how an incoming list (a BibTeX import) joins a paper's list without a
// second entry for a work the list already holds. Pure computation; safe on
// any thread.

#include "model/Reference.h"
#include "platform/Date.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

// The base with every non-empty value of `other` written over it (author,
// title, entry type, a year other than 0, each non-empty field); empty values
// never erase anything. Keeps the base's id, key and `updatedAt`.
Reference fillingGaps(const Reference& base, const Reference& other);

namespace ReferenceDeduplicator {

// Lower case, without diacritics, full-width forms as ordinary ones, and only
// letters, marks and digits: "COVID-19: A Review." gives "covid19areview".
QString normalized(QStringView text);

// The normalised identity of one reference.
struct Signature {
    QString key;
    // normalizedDOI() of the "doi" field; empty when none.
    QString doi;
    QString title;
    qint64 year = 0;
    QString firstAuthor;
    QString container;

    explicit Signature(const Reference& reference);

    // Whether `other` (the reference being placed) describes the same work as
    // this signature (the entry already known). Equal non-empty keys are one
    // work unless something contradicts it: different DOIs, or title, year and
    // first author all known on both sides and all different. Otherwise two
    // DOIs decide alone; with at most one DOI, equal non-empty titles with
    // equal years, first authors and compatible containers decide.
    bool matches(const Signature& other) const;
    // Equal non-empty keys whose works contradict each other.
    bool collidesWith(const Signature& other) const;

    bool operator==(const Signature&) const = default;
};

// An incoming entry whose key was already taken by a different work, and the
// key it was added under instead.
struct KeyRename {
    QString oldKey;
    QString newKey;

    bool operator==(const KeyRename&) const = default;
};

struct Outcome {
    QList<Reference> references;
    // Matched nothing and appended (renamed entries included).
    qsizetype added = 0;
    // Matched an existing entry under the same key and changed it.
    qsizetype updated = 0;
    // Matched an existing entry under the same key and changed nothing.
    qsizetype unchanged = 0;
    // Every other match: another key, or an entry appended in this merge.
    qsizetype duplicatesMerged = 0;
    // Added entries whose key collided with a different work, in order.
    QList<KeyRename> renamed;

    bool operator==(const Outcome&) const = default;
};

// Merges the incoming references, in order, into a copy of `existing`: each
// goes into the first entry it matches (stamped `now` when that changed it) or
// is appended. Every incoming reference is counted exactly once.
Outcome merge(const QList<Reference>& incoming, const QList<Reference>& existing, Date now);

// The first other entry of the list (never one with the reference's own id)
// that describes the same work.
std::optional<Reference> duplicate(const Reference& reference, const QList<Reference>& list);

} // namespace ReferenceDeduplicator

} // namespace lumivarka
