#pragma once

// ElementBlockInsertion — puts new block elements into an editor's text at
// the selection: figures (from a media path, picture bytes, or nothing for an
// empty figure that asks for its picture), pictures dropped or pasted on the
// text, empty code cells and empty tables.
//
// Each element stands in a paragraph of its own (a line break is put before it
// when the selection is inside a paragraph, and one after it), is one undo
// step, and gets a provisional number from the elements before it until the
// whole text is renumbered right after. The paper's Markdown is written at
// once. Picture bytes go into the paper's media under a name no other picture
// has.
//
// Registered by EmbeddedElements on the window's provider registry while the
// editor lives. Main thread.

#include "editor/BlockInsertionProvider.h"

#include <QPointer>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class StyledText;

class ElementBlockInsertion final : public BlockInsertionProvider {
public:
    explicit ElementBlockInsertion(MarkdownTextViewCoordinator* coordinator);

    void insertFigure(const QString& path, const QString& alt, const std::optional<QByteArray>& data) override;
    bool insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt) override;
    void insertCodeBlock(ComputeLanguage language) override;
    void insertTable() override;

private:
    // Wraps `element` into its own paragraph at the selection and inserts it
    // as one undo step; false when the editor has no text view or refused.
    bool insertElement(const StyledText& element, bool bodyTypingAfter);
    // 1 + the elements before the selection that carry `key` (one of the
    // number keys of the element kinds), counted as the reader counts them.
    qint64 provisionalNumber(int key, const QString& equalTo = QString()) const;

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
};

} // namespace lumivarka
