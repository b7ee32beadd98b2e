#pragma once

// Results of earlier code runs, kept in the paper so that it opens with its
// captured values and figures before anything has run again.
//
// Inline values are keyed by valueKey() (language and expression). Output
// images and figures are keyed by a code cell's fingerprint: the normalised
// source hash of the cell, with "#" and a count appended for the second and
// later cells of equal source.

#include "model/ComputeLanguage.h"
#include "model/ComputeValueField.h"
#include "model/HostFigure.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct ComputeCache {
    // Captured text of an inline expression.
    QMap<QString, QString> values;
    // Structured fields of such a value, in capture order; same keys.
    QMap<QString, QList<ComputeValueField>> fields;
    // Kept for the code runner, which gives them their meaning.
    QMap<QString, QString> sourceHashes;
    QMap<QString, QString> dependencyHashes;
    // Images a code cell produced, in output order.
    QMap<QString, QList<QByteArray>> outputImages;
    // The figures that came with those images, aligned with them; a position
    // is empty where an image came without one. A figure kept here never
    // carries file paths: its files map is always empty.
    QMap<QString, QList<std::optional<HostFigure>>> outputFigures;

    bool operator==(const ComputeCache&) const = default;

    // The language's raw value, a line feed, then the expression exactly as
    // given (not trimmed).
    static QString valueKey(ComputeLanguage language, QStringView expression);

    std::optional<QString> cachedValue(ComputeLanguage language, QStringView expression) const;
    std::optional<QList<ComputeValueField>> cachedFields(ComputeLanguage language, QStringView expression) const;

    // Stores the figures of a run with their file paths dropped. A list with no
    // figure in it (empty, or only empty positions) removes the key instead.
    void setOutputFigures(const QList<std::optional<HostFigure>>& figures, const QString& key);

    // Each of the six maps is read as a whole and falls back to empty when it
    // is missing, null or holds one unreadable entry (a field without both
    // keys, bad Base64, a malformed figure). Figures read lose their file
    // paths. Only a value that is not an object fails.
    static std::optional<ComputeCache> fromJson(const QJsonValue& source);
    // All six maps, always; an empty figure position is written as null.
    QJsonObject toJson() const;
};

} // namespace lumivarka
