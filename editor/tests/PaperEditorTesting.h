#pragma once

// Opens a real editor view on a new paper, following it, shown offscreen at
// the size the editor tests use. The old editor goes before the old paper, so
// reopening in one test never leaves an editor on a destroyed paper.

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"

#include <gtest/gtest.h>

#include <QSize>
#include <QTest>

#include <memory>

namespace lumivarka::editortest {

inline void showPaperEditor(EditorController& controller, const QString& manuscript,
    std::unique_ptr<PaperDocument>& paper, std::unique_ptr<MarkdownTextView>& editor,
    const PaperSettings& settings = PaperSettings{}, QSize size = QSize(900, 700))
{
    editor.reset();
    paper = std::make_unique<PaperDocument>(manuscript, settings, FileMap{}, FileMap{});
    editor = std::make_unique<MarkdownTextView>(&controller, MarkdownTextViewInputs::forPaper(*paper));
    editor->followPaper(paper.get());
    editor->resize(size);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
}

} // namespace lumivarka::editortest
