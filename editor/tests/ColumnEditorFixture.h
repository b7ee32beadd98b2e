/*
 * Builds a live editor on a new paper and lets a test compare its text as a short string of
 * letters. open() shows the editor, puts in the pattern, syncs the Markdown and clears the undo
 * history; it must run before the accessors, which dereference the editor and paper it fills in.
 * pattern() spells the document one letter per character, so an index in the string is also a
 * position in the document, which indexOf() and attachmentSpelled() rest on.
 */
#pragma once

// A real editor view on a new paper, shown offscreen, with its text given as
// a pattern of block letters (EditorTesting.h) and read back the same way.

#include "EditorTesting.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/AttachmentRegistry.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>

#include <memory>

namespace lumivarka::editortest {

class ColumnEditorFixture : public ::testing::Test {
protected:
    // The pattern is inserted at position 0, ahead of any text from the manuscript; an empty
    // pattern leaves the manuscript's text as loaded.
    void open(const QString& pattern, const QString& manuscript = QString())
    {
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        ASSERT_NO_FATAL_FAILURE(showPaperEditor(controller, manuscript, paper, editor, settings));
        if (!pattern.isEmpty()) {
            ASSERT_TRUE(coordinator()->replaceProgrammatically(0, 0, styledFromPattern(pattern)));
        }
        coordinator()->syncMarkdownNow();
        // Filling in the text must not count as an undo step, so that a test's canUndo() and
        // undo() see its own edits.
        text()->undoRecorder().removeAllActions();
        spin(std::chrono::milliseconds(10));
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    QTextDocument& document() const { return *text()->document(); }
    QUuid paperID() const { return paper->settings().id; }

    // The text with block characters spelled F, C, T, A and chips as c.
    QString pattern() const
    {
        QString spelled;
        const QTextDocument& text = document();
        const QString plain = text.toPlainText();
        const AttachmentRegistry* registry = AttachmentRegistry::find(&text);
        for (int i = 0; i < plain.size(); ++i) {
            if (plain[i] != QChar(0xFFFC) || registry == nullptr) {
                spelled += plain[i];
                continue;
            }
            const std::shared_ptr<TextAttachment> item = registry->attachment(characterFormatAt(text, i));
            // An element character with no attachment is spelled like a chip.
            switch (item != nullptr ? item->kind() : AttachmentKind::inlineChip) {
            case AttachmentKind::figure:
                spelled += u'F';
                break;
            case AttachmentKind::codeBlock:
                spelled += u'C';
                break;
            case AttachmentKind::table:
                spelled += u'T';
                break;
            case AttachmentKind::abstract:
                spelled += u'A';
                break;
            default:
                spelled += u'c';
                break;
            }
        }
        return spelled;
    }

    // The attachment of the first character spelled `letter`.
    std::shared_ptr<TextAttachment> attachmentSpelled(QChar letter) const
    {
        // Plain text matches too, so the text ahead of the wanted block must not contain its
        // letter.
        const qsizetype index = pattern().indexOf(letter);
        return index < 0 ? nullptr
                         : AttachmentRegistry::find(&document())->attachment(characterFormatAt(document(), int(index)));
    }
    int indexOf(QChar letter) const { return int(pattern().indexOf(letter)); }

    // Destroyed in reverse order: the editor goes first, then the paper, then the controller.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

} // namespace lumivarka::editortest
