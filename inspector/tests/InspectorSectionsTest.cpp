// The inspector's sections beside the outline: references cited, lengths
// against limits and targets, the paper's people and its properties.

#include "inspector/InspectorSidebar.h"

#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "inspector/AuthorsSection.h"
#include "inspector/CitedReferences.h"
#include "inspector/CitedReferencesList.h"
#include "inspector/LengthLimitRow.h"
#include "inspector/PropertiesSection.h"
#include "inspector/SectionLengths.h"
#include "inspector/outline/OutlineList.h"
#include "model/MetadataDates.h"
#include "panels/MetadataFieldRow.h"
#include "testing/FilePanels.h"
#include "testing/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Left-out arguments give empty strings and year 0, the values that summary() skips when it joins
// a reference's parts.
Reference reference(const QString& key, const QString& author = {}, qint64 year = 0, const QString& title = {})
{
    Reference made;
    made.key = key;
    made.author = author;
    made.year = year;
    made.title = title;
    return made;
}

QStringList keys(const QList<Reference>& references)
{
    QStringList found;
    for (const Reference& item : references)
        found.append(item.key);
    return found;
}

TEST(CitedReferencesTest, ListsLibraryEntriesInCitationOrderThenTheMissingKeys)
{
    const QList<Reference> library{
        reference(u"a"_s), reference(u"b"_s, u"First"_s), reference(u"b"_s, u"Second"_s), reference(u"unused"_s)};
    // The text cites b, ghost, a, b and A in that order. The found items come out as b, a although
    // the library holds a first, the second b adds nothing, and ghost and A end up among the
    // unresolved keys.
    const CitedReferences cited
        = CitedReferences::find(u"See [@b], then [@ghost] [@a] and [@b] again, and [@A]."_s, library);
    EXPECT_EQ(keys(cited.items), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(cited.items.first().author, u"First"_s) << "of one key's entries the first counts";
    EXPECT_EQ(cited.unresolved, (QStringList{u"ghost"_s, u"A"_s})) << "keys differing in case do not match";
}

TEST(CitedReferencesTest, SummariesJoinTheirPartsOrSayUntitled)
{
    // Of the two authors only the first one's family name is shown, and the title loses its
    // surrounding space and line break before it is joined.
    EXPECT_EQ(CitedReferences::summary(reference(u"k"_s, u"Curie, Marie; Einstein, Albert"_s, 1921, u" Radium\n"_s)),
        u"Curie · 1921 · Radium"_s);
    EXPECT_EQ(CitedReferences::summary(reference(u"k"_s)), u"Untitled reference"_s);
    EXPECT_EQ(CitedReferences::summary(reference(u"k"_s, {}, 0, u"Only a title"_s)), u"Only a title"_s);
}

TEST(SectionLengthsTest, HeadingsTheTwoReadingsTitleDifferentlyKeepTheirTargets)
{
    // Markdown drops a closing run of # only when a space stands before it, so the last # of C#
    // belongs to the title and the target has to be keyed by the whole title.
    const QString text = u"# Using C#\n\nOne two three.\n\n## Details\n\nFour.\n\n# Using C#\n\nFive six.\n"_s;
    const Outline outline = OutlineNavigation::outline(text, DocumentLanguage::english);
    const QMap<QString, LengthLimit> targets{{u"Using C#"_s, LengthLimit{3, LengthUnit::words}}};
    // The result is keyed by a heading's ordinal in the outline, here 0, 1 and 2, because two
    // headings share one title. Details, ordinal 1, has no target and so gets no entry, which
    // makes the size 2.
    const QHash<int, SectionLengths::Entry> joined
        = SectionLengths::measure(text, DocumentLanguage::english, targets, outline.sections);
    ASSERT_EQ(joined.size(), 2) << "both headings of that title, each under its own ordinal";
    // Three words of its own text, one for the heading Details and one for Four give 5; the
    // section's own heading is not counted.
    EXPECT_EQ(joined.value(0).count.words, 5) << "a section counts its subsections";
    EXPECT_EQ(joined.value(2).count.words, 2);
    EXPECT_TRUE(SectionLengths::exceeds(joined.value(0).count, joined.value(0).target));
    // Only the count in the limit's own unit is compared, and it has to be larger, not equal: 13
    // characters do not matter to a limit of 3 words, nor do 3 words to one of 300 characters,
    // which 301 breaks.
    EXPECT_FALSE(SectionLengths::exceeds(LengthCount{3, 13}, LengthLimit{3, LengthUnit::words})) << "reaching is fine";
    EXPECT_TRUE(SectionLengths::exceeds(LengthCount{3, 301}, LengthLimit{300, LengthUnit::characters}));
}

// Shows a sidebar on a paper without an editor beside it, so the tests change the manuscript
// through PaperDocument and read the result back from the sidebar.
class InspectorSectionsTest : public ::testing::Test {
protected:
    // Has to return void for ASSERT_TRUE to compile. The settings are copied, so a test that
    // changes its own copy later must pass it to setSettings() for the sidebar to follow.
    void open(const QString& manuscript, PaperSettings settings = {}, bool editable = true)
    {
        // The old sidebar holds a plain pointer to the old paper, so it has to go before the paper
        // is replaced.
        sidebar.reset();
        paper = std::make_unique<PaperDocument>(manuscript, settings, FileMap{}, FileMap{});
        // The last argument switches the length readouts and target commands on;
        // ReadoutsAndTargetsGoWhenCountsAreNotShown passes false there.
        sidebar = std::make_unique<InspectorSidebar>(paper.get(), &controller, editable, nullptr, true);
        sidebar->resize(InspectorSidebar::fixedWidth, 800);
        sidebar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }
    QStringList rowKeys()
    {
        QStringList found;
        for (const QAbstractButton* row : sidebar->citedReferences()->rows())
            found.append(row->text());
        return found;
    }

    // Members are destroyed in reverse order, so the sidebar goes first, while the paper and the
    // controller it points to still exist.
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<InspectorSidebar> sidebar;
};

TEST_F(InspectorSectionsTest, ReferencesBlockListsCitationsAndOffersTheLibraryOnlyWhenThereIsOne)
{
    PaperSettings settings;
    settings.references = {reference(u"a"_s, u"Ames, A."_s, 2001, u"Alpha"_s), reference(u"b"_s)};
    open(u"No citations."_s, settings);
    EXPECT_EQ(sidebar->citedReferences()->emptyText(), u"No references cited yet"_s);

    // The rows are compared straight after the call, with no event loop in between, so the sidebar
    // has to update its list within setManuscript(). The second b gives no second row.
    paper->setManuscript(u"[@b] and [@a], [@b], [@zed]"_s);
    EXPECT_EQ(rowKeys(), (QStringList{u"b"_s, u"a"_s, u"zed"_s}));
    EXPECT_EQ(sidebar->citedReferences()->rows().last()->toolTip(),
        u"Scroll to the citation of @zed — add the reference in the Bibliography Library"_s);

    QSignalSpy added(sidebar.get(), &InspectorSidebar::newReferenceRequested);
    QMenu* menu = sidebar->citedReferences()->makeRowMenu(2, sidebar.get());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), u"Add to Library…"_s);
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "no library to open yet";
    EXPECT_FALSE(sidebar->manageLibraryButton()->isEnabled());

    // The menu is made again after the library becomes available. A disabled QAction ignores
    // trigger(), so the one signal also shows that the command is now enabled.
    sidebar->setLibraryAvailable(true);
    menu = sidebar->citedReferences()->makeRowMenu(2, sidebar.get());
    menu->actions().first()->trigger();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().first().toString(), u"zed"_s);

    // The library alone changing leaves the lists until the text changes.
    PaperSettings withZed = paper->settings();
    withZed.references.append(reference(u"zed"_s));
    paper->setSettings(withZed);
    EXPECT_EQ(sidebar->referenceScans(), 2);
    paper->setManuscript(u"[@b] and [@a], [@b], [@zed]."_s);
    EXPECT_EQ(sidebar->citedReferences()->emptyText(), QString());
    EXPECT_EQ(sidebar->referenceScans(), 3);
}

TEST_F(InspectorSectionsTest, ReadoutsShowLengthsAgainstLimitsAndTargets)
{
    PaperSettings settings;
    settings.manuscriptLengthLimit = LengthLimit{5, LengthUnit::words};
    settings.sectionLengthTargets.insert(u"Methods"_s, LengthLimit{2, LengthUnit::words});
    open(u"# Intro\n\nOne two.\n\n# Methods\n\nThree four five.\n"_s, settings);
    ASSERT_NE(sidebar->manuscriptReadout(), nullptr);
    // Headings count: seven words against five.
    EXPECT_EQ(sidebar->manuscriptReadout()->text(), countText(LengthCount{7, 0}, settings.manuscriptLengthLimit));
    EXPECT_TRUE(sidebar->readoutExceeds());
    bool exceeds = false;
    EXPECT_EQ(sidebar->outlineList()->readout(0), QString()) << "no target, no readout";
    // A section's count leaves its own heading out, so Methods has three words here although its
    // heading was one of the seven above.
    EXPECT_EQ(sidebar->outlineList()->readout(1, &exceeds),
        countText(LengthCount{3, 0}, LengthLimit{2, LengthUnit::words}, LengthUnit::words));
    EXPECT_TRUE(exceeds);

    // Setting a target from the section menu recounts only the sections.
    const int extractions = sidebar->outlineExtractions();
    const int scans = sidebar->sectionCountScans();
    QMenu* menu = sidebar->outlineList()->makeSectionMenu(0, sidebar.get());
    QAction* set = menu->actions().last();
    EXPECT_EQ(set->text(), u"Set Length Target…"_s);
    set->trigger();
    LengthLimitRow* target = sidebar->sectionTargetRow();
    ASSERT_NE(target, nullptr);
    // setText() does not emit textEdited, which QLineEdit sends for a user's typing, so the signal
    // is emitted by hand. The number is then stored under the heading's title, in words as the
    // default unit.
    target->field()->setText(u"10"_s);
    Q_EMIT target->field()->textEdited(u"10"_s);
    EXPECT_EQ(paper->settings().sectionLengthTargets.value(u"Intro"_s), (LengthLimit{10, LengthUnit::words}));
    EXPECT_FALSE(sidebar->outlineList()->readout(0).isEmpty());
    EXPECT_EQ(sidebar->sectionCountScans(), scans + 1);
    EXPECT_EQ(sidebar->outlineExtractions(), extractions);

    // Removing every target empties the readouts without a scan.
    PaperSettings none = paper->settings();
    none.sectionLengthTargets.clear();
    paper->setSettings(none);
    EXPECT_EQ(sidebar->sectionCountScans(), scans + 1);
    EXPECT_EQ(sidebar->outlineList()->readout(1), QString());
}

TEST_F(InspectorSectionsTest, ReadoutsAndTargetsGoWhenCountsAreNotShown)
{
    PaperSettings settings;
    settings.sectionLengthTargets.insert(u"Intro"_s, LengthLimit{2, LengthUnit::words});
    // Built without open(), which asks for the readouts. The stored target for Intro must stay
    // hidden both as a readout and as a menu command.
    paper = std::make_unique<PaperDocument>(u"# Intro\n\nOne two three.\n"_s, settings, FileMap{}, FileMap{});
    InspectorSidebar hidden(paper.get(), &controller, true, nullptr, false);
    EXPECT_EQ(hidden.manuscriptReadout(), nullptr);
    EXPECT_EQ(hidden.outlineList()->readout(0), QString());
    const QList<QAction*> items = hidden.outlineList()->makeSectionMenu(0, &hidden)->actions();
    EXPECT_TRUE(
        std::none_of(items.begin(), items.end(), [](const QAction* a) { return a->text().contains(u"Target"_s); }));
}

TEST_F(InspectorSectionsTest, AuthorsAreListedByRoleAndEditedElsewhere)
{
    const auto person = [](const QString& name, const QString& affiliation, ContributorRole role) {
        AuthorEntry entry;
        entry.name = name;
        entry.affiliation = affiliation;
        entry.role = role;
        return entry;
    };
    PaperSettings settings;
    // The entries are out of role order, with stray spaces, a blank name and missing affiliations,
    // so sorting, trimming and the fallback name are tested together.
    settings.titlePage.structuredAuthors = {person(u"Ina"_s, u""_s, ContributorRole::investigator),
        person(u"  Ann"_s, u"  Uni Basel  "_s, ContributorRole::author), person(u" "_s, u""_s, ContributorRole::author),
        person(u"Col"_s, u"Lab"_s, ContributorRole::collaborator)};
    open(u"Text"_s, settings);
    sidebar->setSection(InspectorSection::metadata);
    AuthorsSection* authors = sidebar->authorsSection();
    // Authors come first, then the investigator and the collaborator. A name gives one line, and a
    // detail line follows only when there is something to say: an affiliation, or a role other
    // than author before it. Ann's name keeps its spaces while her affiliation is trimmed.
    EXPECT_EQ(authors->shownLines(),
        (QStringList{u"  Ann"_s, u"Uni Basel"_s, u"Unnamed author"_s, u"Ina"_s, u"Investigator"_s, u"Col"_s,
            u"Collaborator · Lab"_s}));
    EXPECT_EQ(AuthorsSection::rowDetail(settings.titlePage.structuredAuthors[3], DocumentLanguage::german),
        u"Kooperationspartner · Lab"_s);

    EXPECT_FALSE(authors->editButton()->isEnabled()) << "no editor of people to open";
    // The sidebar only asks for the editor through a signal; the button stays disabled until the
    // sidebar is told that such an editor exists.
    QSignalSpy edit(sidebar.get(), &InspectorSidebar::editAuthorsRequested);
    sidebar->setAuthorsEditorAvailable(true);
    QTest::mouseClick(authors->editButton(), Qt::LeftButton);
    EXPECT_EQ(edit.size(), 1);

    settings.titlePage.structuredAuthors.clear();
    paper->setSettings(settings);
    EXPECT_EQ(authors->shownLines(), QStringList{u"No authors yet"_s});
}

TEST_F(InspectorSectionsTest, PropertiesAreAddedEditedAndRemovedByTheirOwnRows)
{
    open(u"Text"_s);
    PropertiesSection* properties = sidebar->propertiesSection();
    EXPECT_EQ(properties->emptyText(), u"No properties yet"_s);
    EXPECT_EQ(PropertiesSection::offeredKinds(paper->settings().titlePage).size(), 15);

    properties->addProperty(MetadataKind::keywords);
    properties->addProperty(MetadataKind::date);
    properties->addCustomProperty();
    const QList<MetadataField> fields = paper->settings().titlePage.customFields;
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].label, u"Keywords"_s);
    EXPECT_EQ(fields[1].value, isoDateString(Date::now()));
    EXPECT_EQ(fields[2].label, QString());
    EXPECT_EQ(properties->rowOrder(), (QList<QUuid>{fields[0].id, fields[1].id, fields[2].id}));

    // Typing into the third row while the first goes away elsewhere: the
    // typed text stays in its own property's row, with its focus.
    QLineEdit* custom = properties->valueField(fields[2].id);
    custom->setFocus();
    QTest::keyClicks(custom, u"abc"_s);
    PaperSettings merged = paper->settings();
    merged.titlePage.customFields.removeFirst();
    paper->setSettings(merged);
    EXPECT_EQ(properties->valueField(fields[2].id), custom);
    QTest::keyClicks(custom, u"d"_s);
    EXPECT_EQ(paper->settings().titlePage.customFields.last().value, u"abcd"_s);
    EXPECT_EQ(paper->settings().titlePage.customFields.first().value, fields[1].value) << "the date row kept its own";

    QTest::mouseClick(static_cast<QAbstractButton*>(properties->removeButton(fields[1].id)), Qt::LeftButton);
    EXPECT_EQ(paper->settings().titlePage.customFields.size(), 1);
    EXPECT_EQ(properties->rowOrder(), QList<QUuid>{fields[2].id});

    // A logo picked in the row is stored among the paper's media, shown from
    // there, and offers the dark variant.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage image(30, 12, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(folder.filePath(u"Seal.PNG"_s), "PNG"));
    properties->addProperty(MetadataKind::logo);
    const QUuid logoID = paper->settings().titlePage.customFields.last().id;
    MetadataFieldRow* logo = properties->row(logoID);
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->showsImagePreview());
    int answered = 0;
    // Set up before the click because the click opens the file panel that it answers. The timer
    // has to stay alive until then, since destroying a QTimer stops it.
    const std::unique_ptr<QTimer> watch = testing::answerNextFilePanel(folder.filePath(u"Seal.PNG"_s), &answered);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(logo->valueEditor()), Qt::LeftButton);
    ASSERT_TRUE(testing::spinUntil([&] { return answered == 1; }));
    const QString stored = paper->settings().titlePage.customFields.last().value;
    EXPECT_TRUE(stored.startsWith(u"media/"_s) && stored.endsWith(u".png"_s)) << stored.toStdString();
    QFile original(folder.filePath(u"Seal.PNG"_s));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // sliced(6) cuts off the six characters of media/, which leaves the key in the paper's media
    // map. The bytes equal the file's own, so the image is stored without being encoded again.
    EXPECT_EQ(paper->media().value(stored.sliced(6)), original.readAll());
    EXPECT_EQ(properties->row(logoID), logo) << "the same row shows the picked image";
    EXPECT_TRUE(logo->showsImagePreview());
    // Keywords and date are gone from the title page by now, so the one kind above the 15 offered
    // at first comes with the logo.
    EXPECT_EQ(PropertiesSection::offeredKinds(paper->settings().titlePage).size(), 16);
}

TEST_F(InspectorSectionsTest, PropertyRowsEditByKindInThePapersLanguage)
{
    PaperSettings settings;
    settings.language = DocumentLanguage::french;
    settings.titlePage.customFields = {MetadataField{QUuid::createUuid(), u"Date"_s, u"2026-01-05"_s},
        MetadataField{QUuid::createUuid(), u"Keywords"_s, u"a; b ;c"_s}};
    open(u"Texte"_s, settings);
    PropertiesSection* properties = sidebar->propertiesSection();
    const QUuid dateID = settings.titlePage.customFields[0].id;
    const QUuid keywordsID = settings.titlePage.customFields[1].id;

    // Day first, as French writes it, and stored as year-month-day.
    QLineEdit* date = properties->valueField(dateID);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), u"5 janvier 2026"_s);
    date->setFocus();
    date->selectAll();
    // Read day first, this is 3 February; month first it would be 2 March, so the stored value
    // tells the two readings apart.
    QTest::keyClicks(date, u"03/02/2026"_s);
    EXPECT_EQ(paper->settings().titlePage.customFields[0].value, u"2026-01-05"_s) << "not while typing";
    // Return commits the text; until then the paper keeps the old date, so a half-typed one does
    // not reach it.
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(paper->settings().titlePage.customFields[0].value, u"2026-02-03"_s);

    MetadataFieldRow* keywords = properties->row(keywordsID);
    // The value splits at the semicolons with the spaces trimmed, giving the chips a, b and c.
    ASSERT_TRUE(keywords->showsChips());
    QAbstractButton* removeB = nullptr;
    for (QAbstractButton* button : keywords->findChildren<QAbstractButton*>()) {
        if (button->toolTip() == u"Remove “b”"_s)
            removeB = button;
    }
    ASSERT_NE(removeB, nullptr);
    removeB->click();
    // Removing a chip writes the remaining keywords back joined by a comma and a space, in place
    // of the semicolons.
    EXPECT_EQ(paper->settings().titlePage.customFields[1].value, u"a, c"_s);
    EXPECT_EQ(properties->row(keywordsID), keywords);
}

// Many keywords wrap onto lines of chips inside the sidebar: the row's remove
// button and the section's "+ Add" stay where they can be clicked.
TEST_F(InspectorSectionsTest, KeywordChipsWrapInsideTheSidebar)
{
    PaperSettings settings;
    settings.titlePage.customFields = {MetadataField{QUuid::createUuid(), u"Keywords"_s,
        u"bioluminescence; coral reefs; night ecology; dinoflagellates; ocean optics; plankton blooms"_s}};
    open(u"Text"_s, settings);
    sidebar->setSection(InspectorSection::metadata);
    PropertiesSection* properties = sidebar->propertiesSection();
    const QUuid id = settings.titlePage.customFields.first().id;
    MetadataFieldRow* keywords = properties->row(id);
    ASSERT_TRUE(keywords->showsChips());
    // New rows are placed by the event loop, so positions read before the button is visible would
    // not be the final ones.
    ASSERT_TRUE(lumivarka::testing::spinUntil(
        [&] { return properties->removeButton(id) != nullptr && properties->removeButton(id)->isVisible(); }));
    QApplication::processEvents();
    const QRect visible = sidebar->rect();
    const auto inSidebar = [&](const QWidget* widget) {
        return visible.contains(QRect(widget->mapTo(sidebar.get(), QPoint(0, 0)), widget->size()));
    };
    ASSERT_NE(properties->removeButton(id), nullptr);
    EXPECT_TRUE(inSidebar(properties->removeButton(id))) << "the row's remove button is in sight";
    EXPECT_TRUE(inSidebar(properties->addButton())) << "\"+ Add\" is in sight";
    int lines = 0;
    int lastTop = -1;
    for (const QWidget* chip : keywords->findChildren<QWidget*>(u"keywordChip"_s)) {
        EXPECT_TRUE(inSidebar(chip)) << "a chip runs out of the sidebar";
        const int top = chip->mapTo(sidebar.get(), QPoint(0, 0)).y();
        // A new line is counted whenever a chip's top differs from the one before it, so tops of
        // 40, 40 and 66 give two lines. Starting at -1 makes the first chip count too, since no
        // chip inside the sidebar has a negative top.
        if (top != lastTop)
            ++lines;
        lastTop = top;
    }
    EXPECT_GT(lines, 1) << "the chips wrap";
}

TEST_F(InspectorSectionsTest, ReadOnlyPapersShowTheirPropertiesWithoutChangingThem)
{
    PaperSettings settings;
    settings.titlePage.customFields = {MetadataField{QUuid::createUuid(), u"DOI"_s, u"10.1/x"_s}};
    open(u"Text"_s, settings, false);
    PropertiesSection* properties = sidebar->propertiesSection();
    const QUuid id = settings.titlePage.customFields.first().id;
    EXPECT_FALSE(properties->addButton()->isEnabled());
    EXPECT_TRUE(properties->valueField(id)->isReadOnly());
    EXPECT_EQ(properties->removeButton(id), nullptr);
    // These calls go past the disabled buttons, so the section itself has to refuse them.
    properties->addProperty(MetadataKind::keywords);
    properties->removeProperty(id);
    EXPECT_EQ(paper->settings().titlePage.customFields, settings.titlePage.customFields);

    sidebar->setEditable(true);
    EXPECT_NE(properties->removeButton(id), nullptr);
    EXPECT_FALSE(properties->valueField(id)->isReadOnly());
}

} // namespace
} // namespace lumivarka
