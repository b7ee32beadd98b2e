#pragma once

// The sections of a manuscript as the outline, the inspector's section counts
// and the section edits (ManuscriptLength.h) address them: ATX headings read
// line by line, outside code fences and abstracts, numbered in order.
//
// Pure functions of their arguments; any thread.

#include "manuscript/AbstractSections.h"
#include "model/DocumentLanguage.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace lumivarka {

struct ManuscriptSection {
    int ordinal = 0; // position among all headings found, from 0
    int level = 1; // the heading's number of "#", 4 to 6 stored as 3
    QString title;
    qsizetype headingLine = 0; // 0-based, the manuscript split at "\n"
    // From the heading line to the next heading whose own (uncapped) level is
    // equal or lower, or to the line count (without the empty piece after a
    // final newline).
    LineRange lineRange;

    friend bool operator==(const ManuscriptSection&, const ManuscriptSection&) = default;

    // Lines are trimmed of spaces and tabs. A run of three or more backticks,
    // else of tildes, opens a fence that a line beginning with the same run
    // closes; nothing inside is a heading. Lines of abstracts (as
    // DocumentExporter::scanAbstractSections finds them for `language`) are
    // no sections either. A heading is 1 to 6 "#" followed by a space or tab;
    // its title loses surrounding spaces and tabs and a closing "#" run, and
    // may be empty.
    static QList<ManuscriptSection> scan(QStringView manuscript, DocumentLanguage language);
};

// Completes the summaries of an abstract scan: the i-th summary's text becomes
// the i-th section's lines joined with "\n" and trimmed of white space and
// line breaks, for as many pairs as the shorter list has.
QList<AbstractSectionSummary> attachTexts(
    QList<AbstractSectionSummary> summaries, const QList<DocumentExporter::ScannedAbstractSection>& scanned);

} // namespace lumivarka
