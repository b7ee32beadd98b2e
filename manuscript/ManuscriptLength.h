#pragma once

// Length counts of a manuscript and the edits of its sections.
//
// Counting reads prose only: the words of paragraphs and headings, without
// code (fenced, indented, inline; code cells and display math), tables, HTML
// (the program's comment markers included), images, citation tokens "[@key]"
// and cross-reference tokens "[#id]". Words are what lies between white space
// (Unicode White_Space, line breaks included); characters are the grapheme
// clusters of the words plus one for each gap between two words.
//
// The section edits work on the manuscript's lines (the text split at "\n";
// the empty piece after a final newline stays in place, so the newline
// survives) and return the new text, or nothing when there is nothing to do.
// Sections are those of ManuscriptSection::scan, addressed by ordinal.
// Levels the edits set are 1 to 3; moves, inserts and appends leave one blank
// line between blocks and none doubled outside code fences.
//
// Pure functions of their arguments; any thread.

#include "manuscript/ManuscriptSection.h"
#include "model/DocumentLanguage.h"
#include "model/LengthCount.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumivarka::ManuscriptLength {

// Parses the whole text on every call (cmark-gfm with smart punctuation, as
// the exports read it, so "..." counts as the one character "…").
LengthCount countWords(QStringView markdown);

struct Measurement {
    LengthCount body; // everything outside the abstracts
    // In the order DocumentExporter::extractAbstracts gives them: the first
    // abstract in the paper's language first.
    QList<AbstractLengthCount> abstracts;

    friend bool operator==(const Measurement&, const Measurement&) = default;
};

Measurement measure(QStringView manuscript, DocumentLanguage language);

// The heading's "#" run (however long), one space and the title trimmed of
// spaces and tabs; indentation and a closing "#" run go. Nothing for an empty
// title, an ordinal out of range or an unchanged title.
std::optional<QString> renameSection(QStringView manuscript, int ordinal, QStringView title, DocumentLanguage language);

// Moves the section with its subsections before the section `before`, or to
// the end of the text when `before` is absent, re-levelled to `level` (its
// headings shift by the difference, clamped to 1 to 3). `before` may be the
// section itself (a level change in place) but none of its subsections.
// Nothing for a level outside 1 to 3, an invalid ordinal, or a text that does
// not change.
std::optional<QString> moveSection(
    QStringView manuscript, int ordinal, std::optional<int> before, int level, DocumentLanguage language);

// A new heading of `level` and `title` after the section `after` and its
// subsections, or appended with appendBlock() when `after` is absent. Nothing
// for an empty title, a level outside 1 to 3 or an invalid ordinal.
std::optional<QString> insertSection(
    QStringView manuscript, std::optional<int> after, int level, QStringView title, DocumentLanguage language);

// Inserts a block of Markdown (a structure preset's text, a heading line) at
// the end of the body: the end of the text, or, when only abstracts and blank
// lines stand in the manuscript, right after the last abstract.
QString appendBlock(QStringView block, QStringView manuscript, DocumentLanguage language);

// Re-levels the heading at lines[line] by `delta`, to a level clamped to 1 to
// 3. The line loses its indentation; what follows its "#" run stays.
void shiftHeadingLevel(QStringList& lines, qsizetype line, int delta);

// Inserts `block` before lines[at] with one blank line on either side: at the
// end of the text (`atEnd`) the block's trailing blank lines go instead of a
// blank line being added after it.
void insertBlock(QStringList block, QStringList& lines, qsizetype at, bool atEnd);

// The first `upTo` lines with every run of blank lines outside code fences
// shrunk to one (a leading blank line stays), then the rest unchanged.
QStringList collapseBlankLines(const QStringList& lines, qsizetype upTo);

} // namespace lumivarka::ManuscriptLength
