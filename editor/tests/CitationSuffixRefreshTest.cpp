// The year suffixes of citation chips follow the citations of the whole text
// while it is edited: a pair "2020a"/"2020b" breaks up as soon as one of the
// two citations goes, and comes back with undo; keys cited inside an
// abstract count; a new reference year breaks a pair too.

#include "PaperEditorTesting.h"
#include "editor/ElementObservers.h"
#include "editor/ElementRequest.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "platform/NotificationCenter.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>
#include <QTextDocument>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Every work has the same author, so two of them in one year can be told apart only by a letter
// after the year.
Reference work(const QString& key, const QString& title, qint64 year)
{
    Reference reference;
    reference.key = key;
    reference.author = u"Smith, Jane"_s;
    reference.year = year;
    reference.title = title;
    return reference;
}

QList<Reference> twoWorksOf2020()
{
    return {work(u"smithA"_s, u"Alpha"_s, 2020), work(u"smithB"_s, u"Beta"_s, 2020)};
}

// Opens a manuscript in a real editor and reads the chips back from the document's character
// formats, so the tests see the labels the text holds and not only the computed suffixes.
class CitationSuffixRefreshTest : public ::testing::Test {
protected:
    // The references are in the settings before the editor is shown, so the chips have their
    // letters from the start. Callers wrap this in ASSERT_NO_FATAL_FAILURE, since a failed
    // assertion here would not end the test by itself.
    void open(const QString& manuscript)
    {
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        settings.references = twoWorksOf2020();
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
    }

    QTextDocument& document() const { return editor->coordinator()->core().document(); }

    // Key and shown suffix of every citation chip, in text order.
    QList<std::pair<QString, QString>> chips() const
    {
        QList<std::pair<QString, QString>> found;
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                // A chip is known by the citation key on its fragment's format. A missing suffix
                // is read as an empty string, so a chip without a letter compares equal to
                // QString().
                const QTextCharFormat format = it.fragment().charFormat();
                if (const auto key = stringAttribute(format, TextAttribute::paperCitationKey))
                    found.append(
                        {*key, stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(QString())});
            }
        }
        return found;
    }

    // The position of the first chip citing the key, or -1 if there is none. Fragments without a
    // key hold no value and so match nothing.
    int chipPosition(const QString& key) const
    {
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (stringAttribute(it.fragment().charFormat(), TextAttribute::paperCitationKey) == key)
                    return it.fragment().position();
        return -1;
    }

    // Attachments of other kinds leave the result null and the walk goes on; after the first
    // abstract the rest are ignored. Null means the text has no abstract.
    std::shared_ptr<AbstractTextAttachment> firstAbstract() const
    {
        std::shared_ptr<AbstractTextAttachment> found;
        forEachAttachment(document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&,
                const std::shared_ptr<TextAttachment>& attachment) {
                if (!found)
                    found = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment);
            });
        return found;
    }

    using Chips = QList<std::pair<QString, QString>>;

    // Members are destroyed in reverse order: the editor goes first, then the paper, then the
    // controller.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
};

TEST_F(CitationSuffixRefreshTest, DeletingOneOfAPairTakesTheLetterOffTheOtherAndUndoBringsItBack)
{
    ASSERT_NO_FATAL_FAILURE(open(u"First [@smithA] then [@smithB].\n"_s));
    ASSERT_EQ(chips(), (Chips{{u"smithA"_s, u"a"_s}, {u"smithB"_s, u"b"_s}}));

    PaperColumnTextView* text = editor->textView();
    const int second = chipPosition(u"smithB"_s);
    // A chip takes one character, so the caret stands right behind it and Backspace removes just
    // the chip.
    text->setSelection({second + 1, 0});
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(chips(), (Chips{{u"smithA"_s, QString()}}));
    // The core's own map must be empty too, or a chip made later could still be given a letter.
    EXPECT_TRUE(editor->coordinator()->core().citationSuffixes.isEmpty());

    // A single undo brings back both the deleted chip and the letter the other one lost.
    text->undoRecorder().undo();
    EXPECT_EQ(chips(), (Chips{{u"smithA"_s, u"a"_s}, {u"smithB"_s, u"b"_s}}));
}

TEST_F(CitationSuffixRefreshTest, AKeyCitedOnlyInsideAnAbstractTakesPart)
{
    ASSERT_NO_FATAL_FAILURE(open(u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nAs [@smithB] showed.\n\n"
                                 u"# Introduction\n\nSee [@smithA].\n"_s));
    const std::shared_ptr<AbstractTextAttachment> abstract = firstAbstract();
    ASSERT_NE(abstract, nullptr);
    // The citation of smithB lives in the abstract's own Markdown and is no chip of the document,
    // so only smithA is listed. Its letter shows that the abstract was counted.
    ASSERT_EQ(chips(), (Chips{{u"smithA"_s, u"a"_s}}));

    // Stands in for editing the abstract: the new Markdown is stored first, because the request
    // carries only the attachment and its handler has to find the text there.
    const auto edit = [&](const QString& markdown) {
        abstract->contentMarkdown = markdown;
        editor->coordinator()->observers().elementRequested(
            ElementRequest{.action = ElementAction::abstractEdited, .attachment = abstract});
    };
    edit(u"As others showed."_s);
    EXPECT_EQ(chips(), (Chips{{u"smithA"_s, QString()}}));
    EXPECT_TRUE(abstract->citationSuffixes.isEmpty());

    edit(u"As [@smithB] showed."_s);
    EXPECT_EQ(chips(), (Chips{{u"smithA"_s, u"a"_s}}));
    // The abstract's map holds the letters of the whole text, so smithA is in it although the
    // abstract cites only smithB.
    EXPECT_EQ(abstract->citationSuffixes, (QMap<QString, QString>{{u"smithA"_s, u"a"_s}, {u"smithB"_s, u"b"_s}}));
}

TEST_F(CitationSuffixRefreshTest, AReferenceMovedToAnotherYearBreaksThePair)
{
    ASSERT_NO_FATAL_FAILURE(open(u"# On [@smithA]\n\nand [@smithB].\n"_s));
    ASSERT_EQ(chips(), (Chips{{u"smithA"_s, u"a"_s}, {u"smithB"_s, u"b"_s}}));
    // Brings the manuscript up to date first, so that the later comparison is between two texts
    // written by the editor and not with the string the test opened.
    editor->coordinator()->syncMarkdownNow();
    const QString before = paper->manuscript();

    QList<Reference> references = twoWorksOf2020();
    // Only smithB moves, to 2021. Neither work shares its year any more, so both chips must lose
    // their letters although the text itself was not edited.
    references[1].year = 2021;
    editor->coordinator()->inputs().applyReferences(references);
    EXPECT_EQ(chips(), (Chips{{u"smithA"_s, QString()}, {u"smithB"_s, QString()}}));
    EXPECT_EQ(
        intAttribute(document().findBlock(chipPosition(u"smithA"_s)).blockFormat(), TextAttribute::paperHeadingLevel),
        1)
        << "the relabelled chip leaves its heading a heading";
    // Writes the manuscript again after the relabelling; without this the comparison could pass on
    // the old text.
    editor->coordinator()->syncMarkdownNow();
    EXPECT_EQ(paper->manuscript(), before) << "suffixes are not part of the manuscript";
}

} // namespace
} // namespace lumivarka
