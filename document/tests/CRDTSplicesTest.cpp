#include "document/PaperCRDTStore.h"
#include "document/PaperContent.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// "ab ab" with a comment on the first "ab"; the edit puts "ab " before it.
// Applied as a splice the comment moves with its passage; a whole-text diff
// finds the text's old start unchanged and appends instead, so the comment
// stays on the first "ab".
struct Commented {
    PaperCRDTStore store;
    QString id;

    Commented()
    {
        store.updateText(u"ab ab"_s);
        id = *store.addComment(u"Ann"_s, store.localActorID(), u"note"_s, Date(), u"ab"_s);
        EXPECT_TRUE(store.setCommentMark(ScalarRange{0, 2}, id).has_value());
        // The comment changed the document: a write of the text makes its
        // text known again.
        store.updateText(u"ab ab"_s);
    }
    ScalarRange anchor() { return store.anchorRanges()->value(id); }
};

} // namespace

TEST(CRDTSplicesTest, SplicesAreRecordedAsTheEditWhenTheTextIsKnown)
{
    const QString edited = u"ab ab ab"_s;
    const QList<TextSplice> prepend{TextSplice{0, 0, u"ab "_s}};
    struct Case {
        const char* name;
        QString base;
        QList<TextSplice> splices;
        bool tamper; // the document changes by another way first
        ScalarRange anchor;
    };
    const QList<Case> cases{
        {"spliced", u"ab ab"_s, prepend, false, ScalarRange{3, 5}},
        {"the caller's base is not the store's text", u"xx"_s, prepend, false, ScalarRange{0, 2}},
        {"a splice past the end is refused", u"ab ab"_s, {TextSplice{40, 0, u"ab "_s}}, false, ScalarRange{0, 2}},
        {"changed behind the store's back", u"ab ab"_s, prepend, true, ScalarRange{0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commented commented;
        if (c.tamper) {
            ASSERT_TRUE(commented.store.doc().splice(commented.store.textObject(), 5, 0, "!").has_value());
            ASSERT_TRUE(commented.store.doc().splice(commented.store.textObject(), 5, 1, "").has_value());
        }
        commented.store.spliceText(c.base, c.splices, edited);
        EXPECT_EQ(commented.store.text(), std::optional<QString>(edited));
        EXPECT_EQ(commented.anchor(), c.anchor);
    }
}

// Observers of the manuscript see the splices of a spliced change, and only
// during it; a plain change carries none.
TEST(CRDTSplicesTest, PaperTellsItsObserversTheSplicesOfTheChange)
{
    PaperContent paper(u"one"_s, PaperSettings{}, FileMap{}, FileMap{}, FileMap{});
    QList<std::optional<PaperContent::ManuscriptSplices>> seen;
    QObject::connect(&paper, &PaperContent::manuscriptChanged, [&] { seen.append(paper.manuscriptSplices()); });
    paper.spliceManuscript(u"one two"_s, {TextSplice{3, 0, u" two"_s}});
    paper.setManuscript(u"three"_s);
    // Splices that say nothing changed are no description of a new text.
    paper.spliceManuscript(u"four"_s, {});
    ASSERT_EQ(seen.size(), 3);
    ASSERT_TRUE(seen[0].has_value());
    EXPECT_EQ(seen[0]->base, u"one"_s);
    EXPECT_EQ(seen[0]->splices, (QList<TextSplice>{TextSplice{3, 0, u" two"_s}}));
    EXPECT_FALSE(seen[1].has_value());
    EXPECT_FALSE(seen[2].has_value());
    EXPECT_FALSE(paper.manuscriptSplices().has_value());
    EXPECT_EQ(paper.manuscript(), u"four"_s);
}
