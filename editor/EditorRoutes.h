#pragma once

// The hooks through which the editor's command performer and typing
// autoformat hand work to the parts of the editor that carry it out
// elsewhere: the outline's section commands, scrolling to headings,
// citations and comments, the insertion of block elements and of inline
// chips with their pickers, comments inside an abstract, and the code
// cells' run queue.
//
// Each part installs its hooks on the coordinator when it is set up
// (MarkdownTextViewCoordinator::commandRoutes and ::typingRoutes); a hook
// holds its owner weakly. Without a hook the command is dropped silently.
// Main thread.

#include "editor/EditorCommand.h"
#include "model/ComputeLanguage.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class AbstractStyleSource;
class TextAttachment;

struct EditorCommandRoutes {
    // The outline: an edit of the section headings (with its own undo
    // names), and a section structure added to the text ("Insert
    // Structure").
    std::function<void(const StructureOp& op)> applyStructureOp;
    std::function<void(const QString& markdown)> appendStructure;

    // Scrolling to the heading of that text and level, to the first citation
    // of a key, and to a comment's range of Markdown scalar offsets.
    std::function<void(const QString& text, int level)> scrollToHeading;
    std::function<void(const QString& key)> scrollToCitation;
    std::function<void(MarkdownRange range)> scrollToComment;

    // Block elements at the caret: a figure (an empty path and no bytes make
    // the empty figure that asks for its image), a code cell, a table, and
    // the image picker.
    std::function<void(const QString& path, const QString& alt, const std::optional<QByteArray>& data)> insertFigure;
    std::function<void(ComputeLanguage language)> insertCodeBlock;
    std::function<void()> insertTable;
    std::function<void()> presentImagePicker;

    // Inline chips at the caret and their pickers.
    std::function<void(const QString& key)> insertCitation;
    std::function<void(const QString& expression, ComputeLanguage language)> insertValueReference;
    std::function<void()> insertInlineMath;
    std::function<void()> presentValueReferencePicker;
    std::function<void()> presentCrossReferencePicker;

    // A comment started on the selection of the abstract whose own editor
    // has the keyboard focus.
    std::function<void(AbstractStyleSource& abstract)> addCommentInAbstract;
};

struct TypingRoutes {
    // A code cell leaves the text: a run or a queued run of it stops.
    std::function<void(const std::shared_ptr<TextAttachment>& cell)> cancelRemovedCodeCell;
    // A typed change comes while the mention search may be open (the
    // replacement text; none for attributes only): the search decides
    // whether it closes or takes the change as an edit of its query.
    std::function<void(const std::optional<QString>& replacement)> mentionSearchChangeComing;
};

} // namespace lumivarka
