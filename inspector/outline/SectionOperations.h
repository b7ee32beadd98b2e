#pragma once

// The outline's section commands as edits of the manuscript text: rename,
// change level, move with subsections, add, and append a whole structure.
//
// The edits work on the manuscript's lines (ManuscriptLength.h) and address
// sections by the line scan (ManuscriptSection::scan). Before an edit the
// outline the user sees must agree with that scan: the same number of
// headings, each on the same line at the same level. Titles are not
// compared, since the parser reads "Using C#" or "Patients' characteristics"
// differently from their source text and the edits work on lines anyway.
// After every edit the abstracts are kept ahead of the body.
//
// Pure functions of their arguments; any thread.

#include "editor/EditorCommand.h"
#include "inspector/outline/OutlineNavigation.h"
#include "manuscript/ManuscriptSection.h"
#include "model/DocumentLanguage.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka::SectionOperations {

bool outlineMatchesSections(const QList<OutlineItem>& outline, const QList<ManuscriptSection>& sections);

// The new manuscript for `op`, or nothing when the op is refused: the outline
// disagrees with the scan, an ordinal or level is out of range, a title is
// blank or unchanged, a move goes into the section's own subtree or leaves
// the text as it was.
std::optional<QString> restructuredMarkdown(const StructureOp& op, QStringView markdown, DocumentLanguage language);

// The section the caret goes to after `op`, from the scans before and after.
std::optional<int> selectionTarget(
    const StructureOp& op, const QList<ManuscriptSection>& before, const QList<ManuscriptSection>& after);

// The manuscript with `block` added at the end of its body; nothing when that
// changes nothing.
std::optional<QString> appendedStructure(QStringView block, QStringView markdown, DocumentLanguage language);

// The undo name of each op.
QString actionName(const StructureOp& op);
QString appendActionName();

} // namespace lumivarka::SectionOperations
