#pragma once

// A table's caption, from its caption marker, is Markdown inline content:
// "**Mean** scores by *group*" prints in bold and italic, as the same words
// in a paragraph would. The exporters and the pictures of tables for print
// read it here, each with the parse options of the text it sits in.

#include "markdown/Document.h"
#include "markdown/Node.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::InlineCaption {

// The caption parsed as Markdown (after the pre-pass of ProtectedSpans.h, so
// that formulas are payloads) when it reads as one paragraph; nothing
// for a blank caption or one that reads as anything else ("1. Results" is a
// list item to the parser, "# 2" a heading), which prints as written.
std::optional<markdown::Document> parse(QStringView caption, markdown::ParseOptions options);

// The paragraph of a parsed caption, whose children are its inline content.
markdown::Node paragraph(const markdown::Document& parsed);

// The caption's words without its Markdown ("Mean scores by group"), for
// the lists of tables; the caption as written when it does not parse.
QString plainText(QStringView caption);

} // namespace lumivarka::InlineCaption
