/*
 * Checks the export sheet by clicking its widgets or changing its model, then reading back the
 * option rows, the previews and the settings. Each test builds a Shown on inputs from paper(); its
 * constructor starts the model and waits until the workers have drawn the formats and read the
 * manuscript. After a change, settle() rebuilds the option column and drops its old widgets, so
 * tests look a widget up again instead of using a pointer from before. An edit travels from the
 * widget through the model's settingsEdited signal into Shown::written, which stays empty until
 * the first one.
 */
#include "exportsheet/AccentDot.h"
#include "exportsheet/AccentRow.h"
#include "exportsheet/DesignPickerRow.h"
#include "exportsheet/DesignTile.h"
#include "exportsheet/ExportFolderSummary.h"
#include "exportsheet/ExportOptionsColumn.h"
#include "exportsheet/ExportSheet.h"
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/ExportWarningChip.h"
#include "exportsheet/preview/PreviewPDF.h"
#include "exportsheet/preview/PreviewWeb.h"
#include "exportsheet/preview/PreviewWord.h"
#include "formkit/CapsuleSegmentedControl.h"
#include "formkit/MenuRow.h"
#include "formkit/ToggleRow.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using testing::spinUntil;

// The two marked abstracts give the English and Deutsch rows, and the picture gives the lists row
// something to list. Tests that need neither pass their own short text to paper().
const QString twoAbstracts = u"<!-- lumivarka-abstract: en -->\n# Abstract\n\nEnglish.\n\n"
                             "<!-- lumivarka-abstract: de -->\n# Zusammenfassung\n\nDeutsch.\n\n# Body\n\n"
                             "![Cells](media/cells.png)\n"_s;

// One showing of the sheet over a model, the settings written back as the
// window writes them.
struct Shown {
    // The signal is connected before start(), so a write made while the model starts would land in
    // written and fail the tests that expect none. The slot holds this, so a Shown has to stay
    // where it was built. The wait uses EXPECT because gtest's fatal assertions cannot be used in
    // a constructor.
    explicit Shown(ExportSheetModel::Inputs in, ExportFormat format = ExportFormat::pdf)
    {
        in.storedFormat = exportFormats::rawValue(format);
        model = std::make_unique<ExportSheetModel>(std::move(in), nullptr);
        QObject::connect(
            model.get(), &ExportSheetModel::settingsEdited, [this](const PaperSettings& s) { written = s; });
        sheet = std::make_unique<ExportSheet>(*model);
        model->start();
        // Every format is drawn, and the manuscript read, on a worker; the
        // sheet shows their results.
        EXPECT_TRUE(spinUntil([&] { return !model->isRendering() && model->hasReadManuscript(); }));
        settle();
    }

    // Titles come in the order findChildren() gives them, and one test compares the whole list.
    // The first QLabel found in a row counts as its title, so a label placed ahead of it would
    // change the result.
    QStringList rowLabels() const
    {
        QStringList labels;
        for (const ToggleRow* row : sheet->options()->findChildren<ToggleRow*>()) {
            if (!row->property("deleted").toBool())
                labels.append(row->findChild<QLabel*>()->text());
        }
        return labels;
    }
    // Null when no row carries the label, which is how tests check that a row is absent. The
    // pointer is good only until the next settle().
    ToggleRow* row(const QString& label) const
    {
        for (ToggleRow* candidate : sheet->options()->findChildren<ToggleRow*>()) {
            if (candidate->findChild<QLabel*>()->text() == label)
                return candidate;
        }
        return nullptr;
    }
    template <typename T>
    QList<T*> live() const
    {
        return sheet->options()->findChildren<T*>();
    }
    // Rebuilds after a change and drops the old widgets at once.
    void settle() const
    {
        sheet->options()->rebuild();
        // A widget given to deleteLater() stays a child until its event is delivered, so without
        // this line findChildren() could return old rows beside the new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicks only when the row differs from the wanted state, so asking for the current state
    // writes nothing. The assertion leaves just this function: after a missing row the calling
    // test carries on.
    void toggle(const QString& label, bool on) const
    {
        ToggleRow* target = row(label);
        ASSERT_NE(target, nullptr) << label.toStdString();
        if (target->isOn() != on)
            target->toggle()->click();
        settle();
    }

    // Members are destroyed in reverse order, so the sheet goes before the model it was built on.
    std::unique_ptr<ExportSheetModel> model;
    std::unique_ptr<ExportSheet> sheet;
    // Holds the latest edit only, each one replacing the last. Reading through it while empty is
    // undefined, hence the ASSERT_TRUE before the first use in a test.
    std::optional<PaperSettings> written;
};

// The media key is the bare file name, while the manuscript writes media/cells.png. The picture's
// bytes are empty, so tests built on this need the entry, not an image that can be decoded.
ExportSheetModel::Inputs paper(const QString& manuscript = twoAbstracts)
{
    ExportSheetModel::Inputs in;
    in.manuscript = manuscript;
    in.documentTitle = u"Cells"_s;
    in.media.insert(u"cells.png"_s, QByteArray());
    return in;
}

TEST(ExportSheetWidgetTest, EachFormatShowsItsOwnSections)
{
    struct Case {
        ExportFormat format;
        int tiles;
        bool paperSize;
        bool scheme;
        // Row titles after the more button is clicked, in order. An empty list also means that the
        // format has neither abstract rows nor that button.
        QStringList rowsWithMore;
    };
    const Case cases[] = {
        {ExportFormat::pdf, 5, true, false,
            {u"English"_s, u"Deutsch"_s, u"Table of contents"_s, u"Lists of figures & tables"_s, u"Number sections"_s,
                u"Bibliography"_s, u"Running head"_s, u"Page numbers"_s, u"Preprint"_s}},
        {ExportFormat::word, 5, true, false,
            {u"English"_s, u"Deutsch"_s, u"Table of contents"_s, u"Lists of figures & tables"_s, u"Number sections"_s,
                u"Bibliography"_s, u"Running head"_s, u"Page numbers"_s, u"Preprint"_s}},
        {ExportFormat::html, 5, false, true,
            {u"English"_s, u"Deutsch"_s, u"Table of contents"_s, u"Lists of figures & tables"_s, u"Number sections"_s,
                u"Bibliography"_s, u"Preprint"_s}},
        {ExportFormat::markdown, 2, false, false, {}},
        {ExportFormat::quarto, 2, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(exportFormats::rawValue(c.format).toStdString());
        Shown shown(paper(), c.format);
        EXPECT_EQ(shown.live<DesignTile>().size(), c.tiles);
        EXPECT_EQ(shown.live<AccentRow>().size(),
            c.format == ExportFormat::markdown || c.format == ExportFormat::quarto ? 0 : 1);
        EXPECT_EQ(!shown.live<MenuRow>().isEmpty(), c.paperSize);
        EXPECT_EQ(shown.live<SchemeRow>().size(), c.scheme ? 1 : 0);
        // Read before the more button is clicked: the abstract rows are there from the start in
        // the formats that have them.
        EXPECT_TRUE(shown.rowLabels().contains(u"English"_s) == !c.rowsWithMore.isEmpty());
        auto* more = shown.sheet->options()->findChild<QPushButton*>(u"more"_s);
        EXPECT_EQ(more != nullptr, !c.rowsWithMore.isEmpty());
        if (more == nullptr)
            continue;
        more->click();
        shown.settle();
        // The whole list is compared, so an extra or misplaced row fails too. HTML, for instance,
        // must come out without Running head and Page numbers.
        EXPECT_EQ(shown.rowLabels(), c.rowsWithMore);
        EXPECT_EQ(shown.written, std::nullopt) << "showing options writes nothing";
    }
}

TEST(ExportSheetWidgetTest, AbstractRowsWriteTheirFormatsOwnExclusions)
{
    Shown shown(paper(), ExportFormat::pdf);
    shown.toggle(u"Deutsch"_s, false);
    ASSERT_TRUE(shown.written);
    // Turning Deutsch off under PDF puts German into the PDF set and leaves the HTML set empty,
    // which is why the row below is off in Word but on in HTML.
    EXPECT_EQ(shown.written->pdfExcludedAbstractLanguages, std::set{DocumentLanguage::german});
    EXPECT_TRUE(shown.written->htmlExcludedAbstractLanguages.empty());

    shown.model->setFormat(ExportFormat::word);
    shown.settle();
    ASSERT_NE(shown.row(u"Deutsch"_s), nullptr);
    EXPECT_FALSE(shown.row(u"Deutsch"_s)->isOn()) << "Word shares the PDF exclusions";
    shown.model->setFormat(ExportFormat::html);
    shown.settle();
    EXPECT_TRUE(shown.row(u"Deutsch"_s)->isOn());
}

TEST(ExportSheetWidgetTest, OneExcludedAbstractKeepsItsSectionUntilTurnedBackOn)
{
    // Neither heading carries a language mark here, unlike in twoAbstracts. With English excluded
    // the row has to be on show, or there would be no way to turn it back on. Once it is on, the
    // rebuilt column leaves it out.
    auto in = paper(u"# Abstract\n\nOne.\n\n# Summary\n\nTwo.\n"_s);
    in.settings.pdfExcludedAbstractLanguages = {DocumentLanguage::english};
    Shown shown(in, ExportFormat::pdf);
    ASSERT_NE(shown.row(u"English"_s), nullptr);
    shown.toggle(u"English"_s, true);
    EXPECT_EQ(shown.row(u"English"_s), nullptr);
}

TEST(ExportSheetWidgetTest, BibliographyIsLockedByStylesThatRequireIt)
{
    auto in = paper();
    in.settings.citationStyle = CitationStyle::vancouver;
    // The stored setting says no while the style demands a bibliography, so the row has to show on
    // and locked against its own setting.
    in.settings.appendBibliography = false;
    Shown shown(in, ExportFormat::pdf);
    shown.model->setShowsMore(true);
    shown.settle();
    ToggleRow* bibliography = shown.row(u"Bibliography"_s);
    ASSERT_NE(bibliography, nullptr);
    EXPECT_TRUE(bibliography->isOn());
    EXPECT_TRUE(bibliography->isLocked());
    EXPECT_EQ(bibliography->noteLabel()->text(), u"Required by VANCOUVER"_s);

    shown.model->editSettings([](PaperSettings& s) { s.citationStyle = CitationStyle::chicago; });
    shown.settle();
    // The lock covered the stored value without changing it: appendBibliography is still false,
    // and the row shows that again once the style allows it.
    EXPECT_FALSE(shown.row(u"Bibliography"_s)->isOn());
    EXPECT_FALSE(shown.row(u"Bibliography"_s)->isLocked());
}

TEST(ExportSheetWidgetTest, PreprintSwitchSetsAllThreeAndDetailRowsFollow)
{
    // HTML and PDF differ in one detail row: line numbers are offered for PDF only. The switch
    // still has to write all three flags in both, so that a later change of format finds them set.
    for (ExportFormat format : {ExportFormat::html, ExportFormat::pdf}) {
        Shown shown(paper(u"Text.\n"_s), format);
        shown.model->setShowsMore(true);
        shown.settle();
        shown.toggle(u"Preprint"_s, true);
        ASSERT_TRUE(shown.written);
        EXPECT_TRUE(shown.written->preprint.showsLineNumbers) << "set even where its row is not shown";
        EXPECT_TRUE(shown.written->preprint.showsNotice);
        EXPECT_TRUE(shown.written->preprint.showsStamp);
        EXPECT_EQ(shown.row(u"Line numbers"_s) != nullptr, format == ExportFormat::pdf);
    }
    auto in = paper(u"Text.\n"_s);
    // One flag out of three is enough for the Preprint row to show on and for its detail rows to
    // appear.
    in.settings.preprint.showsStamp = true;
    Shown shown(in, ExportFormat::word);
    shown.model->setShowsMore(true);
    shown.settle();
    EXPECT_TRUE(shown.row(u"Preprint"_s)->isOn());
    EXPECT_NE(shown.row(u"Line numbers"_s), nullptr);
    // The stamp was the only flag set, so turning it off leaves none: the Preprint row goes off
    // and its detail rows disappear.
    shown.toggle(u"Date & DOI stamp"_s, false);
    EXPECT_FALSE(shown.row(u"Preprint"_s)->isOn());
    EXPECT_EQ(shown.row(u"Not-peer-reviewed notice"_s), nullptr);
}

TEST(ExportSheetWidgetTest, ListsAndLogoRowsNeedWhatTheyList)
{
    auto in = paper(u"Just text.\n"_s);
    // The setting is on but the text has no figure or table, so the row stays away. That written
    // is still empty further down shows that hiding a row does not store a new value.
    in.settings.includeFigureTableLists = true;
    in.settings.titlePage.customFields.append(MetadataField{QUuid::createUuid(), u"Logo"_s, u"   "_s});
    Shown shown(in, ExportFormat::pdf);
    shown.model->setShowsMore(true);
    shown.settle();
    EXPECT_EQ(shown.row(u"Lists of figures & tables"_s), nullptr);
    EXPECT_EQ(shown.row(u"Logo on every page"_s), nullptr) << "a blank logo field is no logo";
    EXPECT_EQ(shown.written, std::nullopt);

    shown.model->editSettings([](PaperSettings& s) { s.titlePage.customFields.first().value = u"media/logo.png"_s; });
    shown.settle();
    EXPECT_NE(shown.row(u"Logo on every page"_s), nullptr);
    shown.model->setFormat(ExportFormat::word);
    shown.settle();
    EXPECT_EQ(shown.row(u"Logo on every page"_s), nullptr) << "PDF only";
}

TEST(ExportSheetWidgetTest, DesignTilesWriteTheDesignOrChooseTheSourceFormat)
{
    Shown shown(paper(), ExportFormat::word);
    QList<DesignTile*> tiles = shown.live<DesignTile>();
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_TRUE(tiles[0]->isSelected());
    EXPECT_EQ(tiles[1]->toolTip(), u"Title block · two-column body · compact captions"_s);
    tiles[1]->click();
    ASSERT_TRUE(shown.written);
    // The click writes pdfStyle although the format is Word, so the two formats share one design.
    EXPECT_EQ(shown.written->pdfStyle, PDFStyle::journal);
    shown.settle();
    EXPECT_TRUE(shown.live<DesignTile>()[1]->isSelected());

    // Coming from Word, the source family starts on Markdown. Its tiles stand for formats rather
    // than designs, so a click on one changes the model's format.
    shown.model->setFamily(ExportFamily::source);
    shown.settle();
    tiles = shown.live<DesignTile>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->text(), u"Markdown"_s);
    EXPECT_TRUE(tiles[0]->isSelected());
    EXPECT_EQ(tiles[0]->swatch().folderSymbolRunnable, false);
    tiles[1]->click();
    EXPECT_EQ(shown.model->format(), ExportFormat::quarto);
    shown.settle();
    EXPECT_TRUE(shown.live<DesignTile>()[1]->isSelected());
    // Choosing the family that is already current must not fall back to its first format,
    // Markdown.
    shown.model->setFamily(ExportFamily::source);
    EXPECT_EQ(shown.model->format(), ExportFormat::quarto) << "the source family keeps Quarto";
}

TEST(ExportSheetWidgetTest, AccentRowOffersBrandColoursInsteadOfTheBuiltInOnes)
{
    auto in = paper();
    // Eight colours, #AABB00 to #AABB07, are more than the row shows, so the count below also
    // checks the cut at six.
    for (int i = 0; i < 8; ++i)
        in.brandColors.append(BrandDefinition::NamedColor{u"c%1"_s.arg(i), QString::asprintf("#AABB%02d", i)});
    in.settings.accent = DesignAccent::teal;
    Shown shown(in, ExportFormat::pdf);
    // value(0) gives null for an empty list, so a missing row fails the assertion below instead of
    // reading past the end.
    AccentRow* row = shown.live<AccentRow>().value(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->dots().size(), 1 + 6) << "the default, then six brand colours";
    for (const AccentDot* dot : row->dots())
        EXPECT_FALSE(dot->isSelected());
    EXPECT_EQ(row->wellColor().name().toUpper(), u"#0F6E74"_s) << "the well shows the stored accent";

    // Dot 0 is the default, so dot 2 is the second brand colour, made with i = 1: #AABB01.
    // Choosing it also has to clear the stored teal, or two accents would be set at once.
    row->dots()[2]->click();
    ASSERT_TRUE(shown.written);
    EXPECT_EQ(shown.written->customAccentHex, u"#AABB01"_s);
    EXPECT_EQ(shown.written->accent, std::nullopt);
    shown.settle();
    EXPECT_TRUE(shown.live<AccentRow>()[0]->dots()[2]->isSelected());

    // The alpha of 80 is dropped: 15, 110 and 116 are 0F, 6E and 74 in hex, and only these reach
    // the stored value.
    shown.live<AccentRow>()[0]->pickCustomColor(QColor(15, 110, 116, 80));
    EXPECT_EQ(shown.written->customAccentHex, u"#0F6E74"_s);
    shown.settle();
    // The default dot stores no colour of its own; it clears both accent settings.
    shown.live<AccentRow>()[0]->dots()[0]->click();
    EXPECT_EQ(shown.written->customAccentHex, std::nullopt);
    EXPECT_EQ(shown.written->accent, std::nullopt);
}

TEST(ExportSheetWidgetTest, SchemeRowShowsTheDesignDefaultAndWritesEveryClick)
{
    Shown shown(paper(), ExportFormat::html);
    SchemeRow* row = shown.live<SchemeRow>().value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->control()->selection(), 2) << "Auto for the standard design";
    // Segment 2 is already the selected one. The click must be written all the same, so that the
    // choice is stored and no longer depends on the design's default. A real mouse event is sent
    // because the segment is picked by position.
    QTest::mouseClick(row->control(), Qt::LeftButton, {}, row->control()->segmentRect(2).center().toPoint());
    ASSERT_TRUE(shown.written);
    EXPECT_EQ(shown.written->scheme, DesignScheme::automatic) << "the click writes the shown value";

    auto in = paper();
    // No scheme is stored here either, so segment 0 comes from the theme alone.
    in.settings.htmlTheme = HTMLExportTheme::paper;
    Shown paperTheme(in, ExportFormat::html);
    EXPECT_EQ(paperTheme.live<SchemeRow>()[0]->control()->selection(), 0) << "Light for the other designs";
}

TEST(ExportSheetWidgetTest, FooterShowsStatusChipAndButton)
{
    // Neither the citation nor the figure exists, which makes the two warnings that the chip
    // counts.
    auto in = paper(u"See [@nobody] and [#fig-gone].\n"_s);
    Shown shown(in, ExportFormat::pdf);
    EXPECT_EQ(shown.sheet->exportButton()->text(), u"Export PDF…"_s);
    EXPECT_TRUE(shown.sheet->exportButton()->isEnabled());
    EXPECT_TRUE(shown.sheet->statusLabel()->text().startsWith(u"1 page · "_s));
    ExportWarningChip* chip = shown.sheet->warningChip();
    // Nothing here shows the sheet, so isVisible() would be false for the chip in either case.
    // isHidden() tells whether the chip itself was hidden.
    EXPECT_FALSE(chip->isHidden());
    EXPECT_EQ(chip->text(), u"2 to check"_s);
    chip->click();
    ASSERT_TRUE(chip->isExpanded());
    EXPECT_EQ(chip->popup()->width(), 300);
    chip->click();
    EXPECT_FALSE(chip->isExpanded());

    Shown clean(paper(u"Text.\n"_s), ExportFormat::pdf);
    EXPECT_TRUE(clean.sheet->warningChip()->isHidden());
}

TEST(ExportSheetWidgetTest, SourcePreviewShowsTheTextAndTheFolderSummary)
{
    auto plain = paper(u"# Title\n\nText.\n"_s);
    plain.media.clear();
    Shown single(plain, ExportFormat::markdown);
    ASSERT_TRUE(spinUntil([&] { return single.sheet->currentPreview() != nullptr; }));
    EXPECT_TRUE(single.sheet->sourcePreview()->toPlainText().contains(u"Text."_s));
    EXPECT_EQ(single.sheet->findChild<ExportFolderSummary*>(), nullptr) << "media make the folder, not text alone";

    auto in = paper(u"# Title\n\nText.\n"_s);
    // The text does not mention the picture, so the media entry alone is what turns the export
    // into a folder.
    in.media = {{u"cells.png"_s, QByteArray("png")}};
    Shown quarto(in, ExportFormat::quarto);
    ASSERT_TRUE(spinUntil([&] { return quarto.sheet->currentPreview() != nullptr; }));
    auto* summary = quarto.sheet->findChild<ExportFolderSummary*>();
    ASSERT_NE(summary, nullptr);
    const QStringList texts = [&] {
        QStringList all;
        for (const QLabel* label : summary->findChildren<QLabel*>())
            all.append(label->text());
        return all;
    }();
    // Relies on the heading being the first label found in the summary. The file below is
    // paper.qmd although the document's title is Cells.
    EXPECT_TRUE(texts.first().startsWith(u"Saves a folder · "_s));
    EXPECT_TRUE(texts.contains(u"paper.qmd"_s));
    EXPECT_TRUE(texts.contains(u"media/"_s));
    EXPECT_TRUE(quarto.sheet->sourcePreview()->toPlainText().contains(u"Text."_s));
}

TEST(ExportSheetWidgetTest, CloseHandsNothingOverAndExportClosesTheSheet)
{
    Shown closing(paper(u"Text.\n"_s), ExportFormat::pdf);
    // The spy has to be in place before the click, since it records only signals sent after it was
    // made.
    QSignalSpy closedExports(closing.model.get(), &ExportSheetModel::exported);
    closing.sheet->closeButton()->click();
    EXPECT_TRUE(closedExports.isEmpty());
    EXPECT_FALSE(closing.model->canPressExport()) << "a closed sheet's model is closed too";

    Shown exporting(paper(u"Text.\n"_s), ExportFormat::pdf);
    // The sheet is shown first because isVisible() would be false for one that was never shown,
    // and the check after the export would prove nothing.
    exporting.sheet->show();
    QSignalSpy exported(exporting.model.get(), &ExportSheetModel::exported);
    exporting.sheet->exportButton()->click();
    EXPECT_EQ(exported.size(), 1);
    EXPECT_FALSE(exporting.sheet->isVisible());
    EXPECT_EQ(exporting.sheet->result(), QDialog::Accepted);
}

TEST(ExportSheetWidgetTest, EachDocumentFormatShowsItsOwnPreview)
{
    auto in = paper(u"# Title\n\nText.\n"_s);
    in.media.clear();
    Shown shown(in, ExportFormat::pdf);
    // No wait is needed for the first format: the constructor of Shown returns after rendering has
    // ended. The later formats are waited for, as their previews turn up some time after
    // setFormat().
    ASSERT_NE(shown.sheet->pdfPreview(), nullptr);
    EXPECT_EQ(shown.sheet->currentPreview(), shown.sheet->pdfPreview());
    EXPECT_EQ(shown.sheet->webPreview(), nullptr) << "no browser engine for a PDF";

    shown.model->setFormat(ExportFormat::word);
    ASSERT_TRUE(spinUntil([&] { return shown.sheet->wordPreview() != nullptr; }));
    EXPECT_EQ(shown.sheet->currentPreview(), shown.sheet->wordPreview());
    EXPECT_NE(shown.sheet->wordPreview()->state(), PreviewWord::State::empty) << "the document was handed over";

    shown.model->setFormat(ExportFormat::html);
    ASSERT_TRUE(spinUntil([&] { return shown.sheet->webPreview() != nullptr; }));
    // isVisibleTo() asks whether the preview would be seen if the sheet were, which works without
    // showing the sheet.
    EXPECT_TRUE(shown.sheet->webPreview()->isVisibleTo(shown.sheet.get()));

    shown.model->setFormat(ExportFormat::markdown);
    // The text field sits two levels inside the widget that counts as the current preview. The
    // first poll already reads through sourcePreview(), so the field must exist before the sheet
    // has turned to it.
    ASSERT_TRUE(spinUntil(
        [&] { return shown.sheet->currentPreview() == shown.sheet->sourcePreview()->parentWidget()->parentWidget(); }));
}

} // namespace
} // namespace lumivarka
