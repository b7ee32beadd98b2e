#pragma once

// paper.qmd of the Quarto project export: the raw manuscript rewritten line
// by line so that Quarto itself numbers and cross-references figures, tables
// and equations, runs the Python and R cells, evaluates plain inline values
// and formats the citations; with YAML front matter in the keys Quarto reads.
//
// Pure; any thread.

#include "export/quarto/QuartoSource.h"
#include "manuscript/AbstractSections.h"
#include "model/ComputeValueField.h"
#include "model/DocumentLabels.h"
#include "model/PaperSettings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace lumivarka::DocumentExporter {

// The complete text of paper.qmd, ending in a line feed.
QString quartoManuscript(QStringView manuscript, const PaperSettings& settings);
// The same from the source an export has already read.
QString quartoManuscript(const QuartoSource::Source& source, const PaperSettings& settings);

// The value of a one-line marker "<!-- kind: value -->" (trimmed), or nothing.
std::optional<QString> markerValue(QStringView trimmedLine, QStringView kind);

// Inline values with a display spec become their captured value; plain
// expressions stay for Quarto to evaluate.
QString quartoInlineValues(
    QStringView text, const QMap<QString, QString>& values, const QMap<QString, QList<ComputeValueField>>& fields);

// The body with the non-author contributor sections: before it for a study
// protocol, after it otherwise.
QString quartoContributors(QStringView body, const PaperSettings& settings);

// The front matter, "---" to "---", ending in one line feed.
QString quartoFrontMatter(const PaperSettings& settings, const QList<AbstractSection>& abstracts);

QStringList quartoCrossrefLines(const DocumentLabels& labels);

// A YAML double-quoted scalar that any YAML reader takes back unchanged.
QString yamlQuoted(QStringView text);

} // namespace lumivarka::DocumentExporter
