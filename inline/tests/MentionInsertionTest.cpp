/*
 * Drives whole mention searches in a real editor, from the typed "@" to the picked row, and checks
 * what the pick leaves behind in the text and in the paper. A pick replaces the "@" and the query
 * by a single chip character whose format carries the reference, value or citation attributes.
 * Zotero is played by the fixture server, whose answers arrive through the event loop, so the
 * tests wait for them before they move the selection or read rows. Server answers and paper
 * settings have to be in place before the search that relies on them.
 */
#include "MentionFixture.h"
#include "ZoteroTesting.h"

#include "editor/ReferenceAdoption.h"
#include "model/ComputeCache.h"
#include "model/Supplement.h"
#include "richtext/CodeBlockTextAttachment.h"

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::mentiontest;
using lumivarka::testing::waitUntil;

namespace {

// Builds the request target for a search of the local library. The query goes in as given, so the
// caller has to percent-encode it.
QByteArray searchTarget(const QByteArray& encodedQuery)
{
    return "/api/users/0/items/top?q=" + encodedQuery + "&include=data,csljson&limit=25";
}

class MentionInsertionTest : public MentionFixture {
protected:
    // Moves the selection onto the row with `id` by the arrow keys and picks
    // it with Return.
    void pickByKeys(const QString& id)
    {
        // Twenty presses bound the loop: if the row is not listed, it ends there and the assertion
        // below reports it instead of the test hanging.
        for (int i = 0; i < 20 && session().panelModel().selectedID() != id; ++i)
            press(Qt::Key_Down);
        // A failed assertion leaves this helper alone, not the calling test, and Return is then
        // not pressed.
        ASSERT_EQ(session().panelModel().selectedID(), id);
        press(Qt::Key_Return);
    }

    // Opens a search at the end of the text and types the query.
    void search(const QString& query)
    {
        // The caller must leave the text ending in something an "@" may follow, such as a blank or
        // "("; after a letter no search opens and the assertion below fails.
        caretAtEnd();
        type(u"@"_s);
        ASSERT_TRUE(session().isOpen());
        settleZotero();
        if (!query.isEmpty())
            type(query);
        // Shorter queries get no wait: with no search answer to come, settleZoteroSearch() would
        // sit until its deadline.
        if (query.trimmed().size() >= 2)
            settleZoteroSearch();
    }

    // Position of the final character, where a chip just inserted at the end is found. It is -1
    // for an empty document.
    int lastPosition() const { return textLength(document()) - 1; }
};

// The slug "raw-data" gives the element id "supp-raw-data" that the tests look for, numbered 1 as
// the sole supplement.
PaperSettings paperWithElements()
{
    PaperSettings settings;
    Supplement supplement;
    supplement.slug = u"raw-data"_s;
    supplement.title = u"Raw data"_s;
    settings.supplements = {supplement};
    return settings;
}

// The LaTeX block is the one element that can be referred to; the Python block names the variables
// whose values are offered. The text ends in "(" so that a chip can be seen to follow it directly.
const QString elementsManuscript
    = u"```latex\nE = mc^2\n```\n\n```python\nsamples = 42\nhandle = 1\n```\n\nWe used (\n"_s;

} // namespace

TEST_F(MentionInsertionTest, CrossReferenceGivesTheEquationAnIdAndFollowsTheParenthesis)
{
    open(elementsManuscript, paperWithElements());
    // The equation starts without an id. Picking it must create one, since the chip needs
    // something lasting to point to; the checks at the end find the same "eq1" in the chip, the
    // element list and the block's attachment.
    ASSERT_EQ(mentions->referenceableElements().size(), 1);
    EXPECT_FALSE(mentions->referenceableElements()[0].id.has_value());
    search(u""_s);
    EXPECT_TRUE(candidateIDs().contains(u"el:eq:1"_s));
    EXPECT_TRUE(candidateIDs().contains(u"supp:supp-raw-data"_s));
    type(u"mc"_s);
    EXPECT_EQ(candidateIDs(), QStringList{u"el:eq:1"_s});
    press(Qt::Key_Return);

    EXPECT_FALSE(session().isOpen());
    // Right after "(": no blank before the chip.
    ASSERT_TRUE(plain().endsWith(u"We used ("_s + chipCharacter)) << plain().toStdString();
    // The attribute is optional, and an unset one compares unequal to the string, so a plain
    // character here fails the check without a crash.
    EXPECT_EQ(stringAttribute(formatAt(lastPosition()), TextAttribute::paperReferenceID), u"eq1"_s);
    EXPECT_EQ(intAttribute(formatAt(lastPosition()), TextAttribute::paperReferenceNumber), 1);
    EXPECT_EQ(chipAt(lastPosition())->label, u"Equation 1"_s);
    const QList<ReferenceableElement> elements = mentions->referenceableElements();
    ASSERT_EQ(elements.size(), 1);
    EXPECT_EQ(elements[0].id, u"eq1"_s);
    EXPECT_EQ(std::dynamic_pointer_cast<CodeBlockTextAttachment>(elements[0].attachment)->elementID, u"eq1"_s);
}

TEST_F(MentionInsertionTest, SupplementAndValuePicks)
{
    // The values live in the paper's settings, as a run leaves them, so that
    // the editor taking the settings again keeps them.
    PaperSettings settings = paperWithElements();
    settings.computeCache.values.insert(ComputeCache::valueKey(ComputeLanguage::python, u"samples"), u"42"_s);
    settings.computeCache.values.insert(
        ComputeCache::valueKey(ComputeLanguage::python, u"handle"), u"<Figure at 0x7f3a>"_s);
    open(elementsManuscript, settings);

    search(u"raw"_s);
    pickByKeys(u"supp:supp-raw-data"_s);
    ASSERT_TRUE(plain().endsWith(u"("_s + chipCharacter));
    EXPECT_EQ(stringAttribute(formatAt(lastPosition()), TextAttribute::paperReferenceID), u"supp-raw-data"_s);
    EXPECT_EQ(intAttribute(formatAt(lastPosition()), TextAttribute::paperReferenceNumber), 1);

    // After a chip a blank comes first; a value pill never takes one.
    type(u" n ="_s);
    // The "@" comes right after "=", which must not keep the search from opening.
    search(u""_s);
    // Object representations are no values to cite.
    EXPECT_FALSE(candidateIDs().contains(u"val:python:handle"_s));
    type(u"sam"_s);
    pickByKeys(u"val:python:samples"_s);
    ASSERT_TRUE(plain().endsWith(u" n ="_s + chipCharacter)) << plain().toStdString();
    const QTextCharFormat pill = formatAt(lastPosition());
    EXPECT_EQ(stringAttribute(pill, TextAttribute::paperValueExpression), u"samples"_s);
    EXPECT_EQ(stringAttribute(pill, TextAttribute::paperValueLanguage), u"python"_s);
    // A fresh pill has no number format of its own; the label is the stored value as it stands.
    EXPECT_FALSE(stringAttribute(pill, TextAttribute::paperValueFormat).has_value());
    EXPECT_EQ(chipAt(lastPosition())->label, u"42"_s);
    EXPECT_EQ(chipAt(lastPosition())->tone, InlineChipTone::accent);
}

TEST_F(MentionInsertionTest, ZoteroItemIsInsertedThenAdopted)
{
    // Set up before the editor opens, so the answer is ready when "gra" is searched for.
    server.answer(searchTarget("gra"), {.body = fixture(u"zotero-search.json"_s)});
    PaperSettings settings;
    settings.references = {reference(u"roe2019"_s, u"Roe, Richard"_s, 2019, u"Gamma"_s)};
    open(u"Prior work"_s, settings);
    // The paper's side, which the window's root view is in the program.
    struct Adoptions final : ReferenceAdoption {
        void adoptReferences(const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources) override
        {
            calls.append({references, sources});
        }
        QList<std::pair<QList<Reference>, QMap<QString, ReferenceSource>>> calls;
    } adoptions;
    // Declared after adoptions and therefore destroyed before it.
    const ProviderRegistration receipt = controller.providers().add<ReferenceAdoption>(adoptions);

    caretAtEnd();
    type(u" "_s);
    search(u""_s);
    ASSERT_TRUE(waitUntil([&] { return mentions->zoteroSource().availability().has_value(); }));
    EXPECT_EQ(mentions->zoteroSource().availability(), ZoteroAvailability::available);
    type(u"gra"_s);
    ASSERT_TRUE(waitUntil([&] { return candidateIDs().contains(u"zotero:users/0:ZOT00001"_s); }));
    // Finding an item must not touch the paper; adoption belongs to the pick.
    EXPECT_TRUE(adoptions.calls.isEmpty());
    pickByKeys(u"zotero:users/0:ZOT00001"_s);

    ASSERT_TRUE(plain().endsWith(u"Prior work "_s + chipCharacter)) << plain().toStdString();
    const QList<Reference>& references = coordinator()->core().references;
    ASSERT_EQ(references.size(), 2);
    // The key is made during insertion, so it is read back from the new reference and not written
    // into the test.
    const QString key = references[1].key;
    EXPECT_EQ(references[1].title, u"Graphs of Things"_s);
    EXPECT_EQ(stringAttribute(formatAt(lastPosition()), TextAttribute::paperCitationKey), key);
    EXPECT_EQ(chipAt(lastPosition())->label, u"Alpha 2019"_s);
    EXPECT_EQ(chipAt(lastPosition())->tone, InlineChipTone::accent);

    // One pick makes one call. It passes the complete reference list, the old entry included, but
    // a source just for the item that came from Zotero.
    ASSERT_EQ(adoptions.calls.size(), 1);
    const auto& [adoptedReferences, adoptedSources] = adoptions.calls[0];
    EXPECT_EQ(adoptedReferences, references);
    ASSERT_EQ(adoptedSources.size(), 1);
    EXPECT_EQ(adoptedSources.first().itemKey, u"ZOT00001"_s);

    // The item is in the paper now: a new search no longer offers it.
    type(u" "_s);
    search(u"gra"_s);
    waitUntil([&] { return mentions->zoteroSource().latest().has_value(); });
    EXPECT_FALSE(candidateIDs().contains(u"zotero:users/0:ZOT00001"_s));
    press(Qt::Key_Escape);
}

TEST_F(MentionInsertionTest, ZoteroRefusingOtherApplicationsShowsTheHint)
{
    open(u"Text"_s, PaperSettings{});
    // open() registers its own answer for this path, so the refusal has to be set after it.
    server.answer("/api/", {.status = 403, .body = "forbidden", .contentType = "text/plain"});
    caretAtEnd();
    type(u" "_s);
    search(u""_s);
    ASSERT_TRUE(waitUntil([&] { return mentions->zoteroSource().availability().has_value(); }));
    // One character shows no hint yet; the second one brings it up. With no references or elements
    // in the paper, the hint is then the sole row.
    type(u"g"_s);
    EXPECT_FALSE(candidateIDs().contains(u"zotero:hint"_s));
    type(u"r"_s);
    ASSERT_EQ(candidateIDs(), QStringList{u"zotero:hint"_s});
    EXPECT_EQ(session().panelModel().allCandidates()[0].label, MentionElements::zoteroDisabledHint);
    // The text still holds "@gr" here. Return must neither replace it by a chip nor break the
    // line.
    const QString before = plain();
    press(Qt::Key_Return);
    // The hint only closes the panel.
    EXPECT_FALSE(session().isOpen());
    EXPECT_EQ(plain(), before);
}
