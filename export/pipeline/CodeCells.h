#pragma once

// The first two steps of every export: the paper's Python and R code cells
// leave the text (readers of an export see results, not code), and every
// inline live value is written as the value the paper last captured for it.
//
// Pure text functions; any thread.

#include "model/ComputeValueField.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

namespace lumivarka::DocumentExporter {

// Drops every fenced Python or R cell, from its opening line through the first
// line that begins (after spaces and tabs) with the same fence; an unclosed
// cell takes the rest of the text. Runs of three or more line feeds left
// behind become one blank line.
QString removeCodeCells(QStringView text);

// Replaces each inline value span whose cache key (language, "\n",
// expression) has a captured value by that value under the span's display.
// Spans without a captured value, and code spans that are no value, stay as
// written.
QString resolveInlineValues(
    QStringView text, const QMap<QString, QString>& values, const QMap<QString, QList<ComputeValueField>>& fields);

} // namespace lumivarka::DocumentExporter
