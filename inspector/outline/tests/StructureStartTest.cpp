// Choosing a structure for an empty paper, through a real editor.

#include "inspector/outline/StructureStartView.h"

#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "inspector/outline/SectionStructureEditing.h"
#include "manuscript/AbstractSections.h"
#include "testing/Waiting.h"

#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Members are destroyed in reverse order: the editor goes first, while the paper, the undo stack
// and the controller it was set up with still exist.
class StructureStartTest : public ::testing::Test {
protected:
    // Can be called again within a test to replace the paper and editor; the controller and undo
    // stack are kept.
    void open(const QString& manuscript, PaperSettings settings = {})
    {
        editortest::showPaperEditor(controller, manuscript, paper, editor, settings);
        // Puts the editor's steps on a stack the test can count and name.
        editor->textView()->setUndoStack(&undo);
        // Registers itself as the editor's provider for structure commands and becomes the
        // editor's child, so the test does not delete it.
        auto* editing = new SectionStructureEditing(editor.get());
        editing->setLanguage(settings.language);
    }

    EditorController controller;
    QUndoStack undo;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

// Expects the titles in the order of the preset table; the third action must therefore report
// systematicReview.
TEST_F(StructureStartTest, MenuListsThePresetsInThePapersLanguage)
{
    StructureStartView german(DocumentLanguage::german);
    QStringList titles;
    for (const QAction* item : german.presetMenu()->actions())
        titles.append(item->text());
    EXPECT_EQ(titles,
        (QStringList{localizedTitle(StructurePreset::imrad, DocumentLanguage::german),
            localizedTitle(StructurePreset::caseReport, DocumentLanguage::german),
            localizedTitle(StructurePreset::systematicReview, DocumentLanguage::german),
            localizedTitle(StructurePreset::studyProtocol, DocumentLanguage::german)}));
    EXPECT_EQ(titles.first(), u"Originalarbeit (IMRaD)"_s);
    QList<StructurePreset> chosen;
    QObject::connect(&german, &StructureStartView::chosen, [&](StructurePreset preset) { chosen.append(preset); });
    german.presetMenu()->actions().at(2)->trigger();
    EXPECT_EQ(chosen, QList<StructurePreset>{StructurePreset::systematicReview});
}

TEST_F(StructureStartTest, AnEmptyPaperGetsAbstractAndHeadingsAsOneStepWhoseTargetsStay)
{
    // A target under a title the preset does not use, to show that apply() merges instead of
    // replacing the map.
    PaperSettings settings;
    settings.sectionLengthTargets.insert(u"Elsewhere"_s, LengthLimit{9, LengthUnit::words});
    open(QString(), settings);
    ASSERT_TRUE(StructureStartView::apply(*paper, controller, StructurePreset::imrad));
    // The text reaches the paper by way of the editor, so the event loop has to run before the
    // manuscript can be checked.
    ASSERT_TRUE(testing::spinUntil([&] { return !paper->manuscript().isEmpty(); }));
    const DocumentExporter::ExtractedAbstracts split
        = DocumentExporter::extractAbstracts(paper->manuscript(), DocumentLanguage::english);
    // The paper began without an abstract, so the template must have been added.
    EXPECT_EQ(split.abstracts.size(), 1);
    for (const StructureSectionTemplate& section : templates(StructurePreset::imrad, DocumentLanguage::english))
        EXPECT_TRUE(paper->manuscript().contains(section.title)) << section.title.toStdString();
    EXPECT_EQ(undo.undoText(), u"Insert Structure"_s);
    // Abstract and headings share one step, so a single undo takes back both.
    EXPECT_EQ(undo.count(), 1);
    const QMap<QString, LengthLimit> targets = lengthTargets(StructurePreset::imrad, DocumentLanguage::english);
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        EXPECT_EQ(paper->settings().sectionLengthTargets.value(it.key()), it.value());
    EXPECT_TRUE(paper->settings().sectionLengthTargets.contains(u"Elsewhere"_s));

    editor->textView()->undoRecorder().undo();
    // Only the text goes back: the preset's targets and the one set beforehand remain, hence the
    // size plus one.
    ASSERT_TRUE(testing::spinUntil([&] { return paper->manuscript().isEmpty(); }));
    EXPECT_EQ(paper->settings().sectionLengthTargets.size(), targets.size() + 1) << "the targets stay";

    // A paper with text is not given a structure.
    open(u"Some words."_s);
    // The paper was reopened with default settings, so an empty target map shows that the refusal
    // comes before anything is stored.
    EXPECT_FALSE(StructureStartView::apply(*paper, controller, StructurePreset::caseReport));
    EXPECT_EQ(paper->manuscript(), u"Some words."_s);
    EXPECT_TRUE(paper->settings().sectionLengthTargets.isEmpty());
}

} // namespace
} // namespace lumivarka
