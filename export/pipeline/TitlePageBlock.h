#pragma once

// The block of Markdown under an export's title: subtitle, article type,
// authors with numbered affiliations and the corresponding author's e-mail,
// the contributor groups of a study protocol, the paper's other metadata as
// labelled lines, and the abstracts. Labels and dates follow the paper's
// language.
//
// Pure functions on values; any thread.

#include "manuscript/AbstractSections.h"
#include "model/AuthorEntry.h"
#include "model/DocumentLabels.h"
#include "model/MetadataKind.h"
#include "model/TitlePage.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivarka::DocumentExporter {

// The whole block; empty when the title page and the abstracts give nothing.
// `hasAbstractSections` tells whether the manuscript had any abstract before
// exclusions: only a manuscript without one falls back to the abstract field.
QString titlePageBlock(const TitlePage& titlePage, const DocumentLabels& labels,
    const QList<AbstractSection>& abstracts, bool hasAbstractSections);

// The names line with superscript affiliation numbers and "✉" marks, the
// affiliations line when any author has one, and the e-mail line when a
// corresponding author has an e-mail.
QStringList authorLines(const QList<AuthorEntry>& authors);

// The 1-based number of the affiliation (trimmed of spaces and tabs) in the
// running list, appending it when new; nothing for a blank affiliation.
std::optional<int> affiliationNumber(QStringView affiliation, QStringList& affiliations);

// "¹²" for 12.
QString superscriptNumber(int number);

// The first e-mail field of the author, trimmed; nothing when there is none or
// it is blank.
std::optional<QString> correspondingEmail(const AuthorEntry& author);

// The display value of the first title-page field of the kind; nothing when
// there is no such field or it shows nothing. A date that cannot be read is
// shown as written.
std::optional<QString> titleFieldValue(MetadataKind kind, const TitlePage& titlePage, const QLocale& locale);

// The contributor groups of a study protocol, sponsor included, in bold-title
// form; empty for any other paper.
QStringList protocolContributorBlocks(const TitlePage& titlePage, const DocumentLabels& labels);

// A settings text (a title, a subtitle) as Markdown that reads back as
// exactly that text on one line: raw HTML and Markdown syntax in it stay text.
QString settingsText(QStringView text);

// settingsText() for a text that starts a line of its own (an author, an
// affiliation, a metadata value): it also cannot open a heading, a quote, a
// list, a fence or a heading underline there. Leading blanks are dropped, as
// a reader drops them.
QString settingsLine(QStringView text);

// The logo of the title page as an image line and a blank line; empty without
// a logo, or when its path is not one a link may have (a script address), or
// could leave the folder (".." pieces, an absolute path, a backslash).
QString logoImageLine(const TitlePage& titlePage);

} // namespace lumivarka::DocumentExporter
