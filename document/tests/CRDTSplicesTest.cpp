#include "document/PaperCRDTStore.h"
#include "document/PaperContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The edit a store's last change made to its text, read back from the
// change: "-n" for n scalars deleted, "+text" for a text inserted, in order.
std::vector<std::string> lastEdit(const PaperCRDTStore& store)
{
    std::vector<std::string> edit;
    const std::vector<crdt::ChangeHash> heads = store.doc().heads();
    if (heads.size() != 1)
        return {"several heads"};
    const std::optional<crdt::Change> change = store.doc().change(heads.front());
    if (!change)
        return {"no change"};
    for (const crdt::Op& op : change->ops) {
        if (op.action == crdt::OpAction::Delete)
            edit.push_back("-" + std::to_string(op.count));
        else if (op.action == crdt::OpAction::Splice)
            edit.push_back("+" + op.text);
    }
    return edit;
}

// Counts the warnings of the CRDT log while it lives: a splice that does not fit the known
// text falls back to updating the whole text, with a warning.
class CrdtWarnings {
public:
    CrdtWarnings() { s_previous = qInstallMessageHandler(&CrdtWarnings::handle); }
    ~CrdtWarnings() { qInstallMessageHandler(s_previous); }
    CrdtWarnings(const CrdtWarnings&) = delete;
    CrdtWarnings& operator=(const CrdtWarnings&) = delete;

    static inline int count = 0;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && QByteArrayView(context.category) == "lumivarka.crdt")
            ++count;
        else if (s_previous != nullptr)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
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
        // As long as the edit, but not what the new text holds: the text is diffed instead.
        {"a splice of other characters than the text's", u"ab ab"_s, {TextSplice{0, 0, u"xy "_s}}, false,
            ScalarRange{0, 2}},
        {"a splice that deletes too little", u"ab ab"_s, {TextSplice{0, 0, u"ab "_s}, TextSplice{3, 1, u""_s}}, false,
            ScalarRange{0, 2}},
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

// Splices count scalars while the text is UTF-16: an edit after, of or
// bringing characters outside the Basic Multilingual Plane lands on its own
// scalars, and a syntax unit it reaches is taken whole however far into the
// text it lies. Each change must be the edit itself, not a rewrite.
TEST(CRDTSplicesTest, SplicesLandOnTheirScalarsPastCharactersOutsideTheBasicPlane)
{
    const QString faces = QString(u"\U0001F600"_s).repeated(150);
    // Long enough that it is passed over a chunk at a time.
    const QString plain = QString(u"p"_s).repeated(1500);
    const std::string plainUtf8(1500, 'p');
    struct Case {
        const char* name;
        QString base;
        QList<TextSplice> splices;
        QString text;
        std::vector<std::string> edit;
    };
    const QList<Case> cases{
        {"after one", u"\U0001F600 ab"_s, {TextSplice{3, 0, u"x"_s}}, u"\U0001F600 axb"_s, {"+x"}},
        {"replacing one", u"a\U0001F600b"_s, {TextSplice{1, 1, u"\u00E9"_s}}, u"a\u00E9b"_s, {"-1", "+\xC3\xA9"}},
        {"bringing one", u"\U0001F600\U0001F600ab"_s, {TextSplice{4, 0, u"\U0001F389"_s}},
            u"\U0001F600\U0001F600ab\U0001F389"_s, {"+\xF0\x9F\x8E\x89"}},
        {"an entity reached far into the text", faces + u" a&amp;"_s, {TextSplice{155, 0, u"x"_s}},
            faces + u" a&amxp;"_s, {"-5", "+&amxp;"}},
        {"a list number reached far into the text", faces + u"\n1. a"_s, {TextSplice{152, 0, u"0"_s}},
            faces + u"\n10. a"_s, {"-2", "+10."}},
        {"two splices apart", u"\U0001F600a\U0001F600b"_s + faces + u"c"_s,
            {TextSplice{1, 1, u"x"_s}, TextSplice{154, 1, u"yy"_s}}, u"\U0001F600x\U0001F600b"_s + faces + u"yy"_s,
            {"-1", "+yy", "-1", "+x"}},
        {"after one amid long plain stretches", plain + u"\U0001F600"_s + plain + u" ab"_s,
            {TextSplice{3003, 0, u"x"_s}}, plain + u"\U0001F600"_s + plain + u" axb"_s, {"+x"}},
        {"one at the end of a long insertion", u"ab"_s, {TextSplice{1, 0, plain + u"\U0001F600"_s}},
            u"a"_s + plain + u"\U0001F600b"_s, {"+" + plainUtf8 + "\xF0\x9F\x98\x80"}},
        {"after a long insertion", u"\U0001F600ab"_s, {TextSplice{2, 0, plain}}, u"\U0001F600a"_s + plain + u"b"_s,
            {"+" + plainUtf8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore store;
        store.updateText(c.base);
        store.spliceText(c.base, c.splices, c.text);
        EXPECT_EQ(store.text(), std::optional<QString>(c.text));
        EXPECT_EQ(lastEdit(store), c.edit);
        // The next splice builds on the text this one made, at its very end.
        const qsizetype end = QStringView(c.text).toUcs4().size();
        store.spliceText(c.text, {TextSplice{end, 0, u"!?"_s}}, c.text + u"!?"_s);
        EXPECT_EQ(store.text(), std::optional<QString>(c.text + u"!?"_s));
    }
}

// A writer moving about a long text, each key a splice against the text the last one made:
// each finds its place from where the last one left off, back or on, over long plain
// stretches, characters outside the Basic Multilingual Plane and an unpaired surrogate,
// and lands on its own scalars.
TEST(CRDTSplicesTest, SplicesFoundFromTheLastOneLandWhereverTheWriterMoves)
{
    const QString faces = QString(u"\U0001F600"_s).repeated(700);
    const QString plain = QString(u"p"_s).repeated(1500);
    const QString lone(QChar(0xDE00));
    // The UTF-16 offset of a scalar offset, counted from the start.
    auto utf16At = [](const QString& text, qsizetype scalar) {
        qsizetype at = 0;
        for (; scalar > 0 && at < text.size(); --scalar)
            at += text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        return at;
    };
    // Plain [0, 1500), faces [1500, 2200), plain [2200, 3700), "ab", faces [3702, 4402),
    // plain [4402, 5902); each key's place counts those before it.
    QString text = plain + faces + plain + u"ab"_s + faces + plain;
    PaperCRDTStore store;
    store.updateText(text);
    struct Key {
        const char* name;
        qsizetype at; // scalars
        qsizetype deleted;
        QString inserted;
        std::vector<std::string> edit;
    };
    const QList<Key> keys{
        {"an unpaired surrogate after the first faces", 2200, 0, lone, {"+\xEF\xBF\xBD"}},
        {"near the end", 5892, 0, u"e"_s, {"+e"}},
        {"far back, among the first faces", 1600, 0, u"f"_s, {"+f"}},
        {"one back, over a face", 1600, 0, u"g"_s, {"+g"}},
        {"a face deleted just on", 1603, 1, QString(), {"-1"}},
        {"after the unpaired surrogate", 2202, 0, u"h"_s, {"+h"}},
        {"the unpaired surrogate replaced", 2201, 1, u"i"_s, {"-1", "+i"}},
        {"the first scalar", 0, 1, u"j"_s, {"-1", "+j"}},
        {"on, past both runs of faces", 4408, 2, u"kk"_s, {"-2", "+kk"}},
        {"back, between the runs", 3203, 1, u"\U0001F389"_s, {"-1", "+\xF0\x9F\x8E\x89"}},
        {"the end", 5906, 0, u"z"_s, {"+z"}},
    };
    const CrdtWarnings warnings;
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        CrdtWarnings::count = 0;
        const QString base = text;
        const qsizetype from = utf16At(base, key.at);
        text.replace(from, utf16At(base, key.at + key.deleted) - from, key.inserted);
        store.spliceText(base, {TextSplice{key.at, key.deleted, key.inserted}}, text);
        EXPECT_EQ(CrdtWarnings::count, 0) << "applied as the splice it is, not as a whole-text update";
        EXPECT_EQ(lastEdit(store), key.edit);
        // The unpaired surrogate is held as U+FFFD.
        const QList<uint> scalars = QStringView(text).toUcs4();
        EXPECT_TRUE(
            store.text() == QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size()));
        EXPECT_EQ(scalars.size(), store.doc().length(store.textObject()).value());
    }
}

// The inserted text is copied from the new text as it is, but for an
// unpaired surrogate, which a splice puts into the store as U+FFFD, as does a
// text given whole.
TEST(CRDTSplicesTest, AnUnpairedSurrogateSplicedInIsHeldAsTheReplacementCharacter)
{
    struct Case {
        const char* name;
        QString inserted;
        QString stored;
    };
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    const QList<Case> cases{
        {"a pair", high + low, high + low},
        {"a high surrogate alone", high, u"\uFFFD"_s},
        {"a low surrogate alone", low, u"\uFFFD"_s},
        {"a pair after a low one", low + high + low + u"x"_s, u"\uFFFD"_s + high + low + u"x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperCRDTStore store;
        store.updateText(u"ab"_s);
        store.spliceText(u"ab"_s, {TextSplice{1, 0, c.inserted}}, u"a"_s + c.inserted + u"b"_s);
        EXPECT_EQ(store.text(), std::optional<QString>(u"a"_s + c.stored + u"b"_s));
        // The same text given whole holds the same characters: as a new
        // paper's text, and as an edit of an older one.
        PaperCRDTStore whole;
        whole.updateText(u"a"_s + c.inserted + u"b"_s);
        EXPECT_EQ(whole.text(), store.text()) << "a new paper's text";
        PaperCRDTStore edited;
        edited.updateText(u"ab"_s);
        edited.updateText(u"a"_s + c.inserted + u"b"_s);
        EXPECT_EQ(edited.text(), store.text()) << "an edit";
    }
}
