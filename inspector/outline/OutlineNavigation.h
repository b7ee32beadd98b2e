#pragma once

// The outline of a manuscript: its abstracts and its body headings as the
// Markdown parser reads them, which is how the inspector lists them and how
// the section commands name them.
//
// A section is named by its ordinal, its 0-based position among the body
// headings in document order; an ordinal is valid only for the text it was
// taken from. Headings are found anywhere in the tree (in quotes and list
// items too, setext ones as well), never in code or HTML; a heading's text is
// the concatenation of its direct plain-text children, with smart punctuation,
// and a heading without any is skipped.
//
// Pure functions of their arguments; any thread.

#include "model/DocumentLanguage.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct OutlineItem {
    QUuid id; // fresh for every item of every extraction
    QString text;
    int level = 1; // 1 to 6; an abstract's own heading level
    std::optional<QString> number; // filled in by a view that numbers sections
    std::optional<QString> badge; // abstracts only: the language code in capitals
    std::optional<int> ordinal; // body headings only
    // Body headings: the 0-based line of the manuscript (split at "\n") the
    // heading starts on; -1 when the parser placed it nowhere.
    qsizetype headingLine = -1;
};

struct Outline {
    QList<OutlineItem> abstracts;
    QList<OutlineItem> sections;
};

namespace OutlineNavigation {

// The abstract entries get a badge unless there is exactly one abstract and it
// is in `language`.
Outline outline(QStringView markdown, DocumentLanguage language);

// Numbers such as "2.1" for the sections' levels in order; a jump deeper
// counts the skipped levels as 1, a level below 1 counts as 1.
QStringList sectionNumbers(const QList<int>& levels);

} // namespace OutlineNavigation

} // namespace lumivarka
