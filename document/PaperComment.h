#pragma once

// A comment thread as the rest of the app sees it: a value copied out of the
// paper's CRDT document, which is where comments live and merge (see
// PaperCRDTStore). Offsets count Unicode scalars of the manuscript.

#include "platform/Date.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace lumivarka {

// [start, end) in Unicode scalars of the manuscript.
struct ScalarRange {
    std::size_t start = 0;
    std::size_t end = 0;

    bool isEmpty() const { return end <= start; }
    bool operator==(const ScalarRange&) const = default;
};

struct PaperReply {
    QString id; // a UUID's text
    QString author; // the display name stored with the reply
    QString authorID; // the writer's CRDT actor id, upper-case hexadecimal
    QString body;
    Date createdAt;

    bool operator==(const PaperReply&) const = default;
};

struct PaperComment {
    QString id; // a UUID's text: the key in the "comments" map and the anchor mark's value
    std::optional<ScalarRange> range; // absent while the comment is orphaned
    QString author;
    QString authorID;
    QString body;
    Date createdAt;
    bool resolved = false;
    QList<PaperReply> replies; // oldest first
    QString quote; // the anchored passage as last reconciled with the text

    bool operator==(const PaperComment&) const = default;
};

} // namespace lumivarka
