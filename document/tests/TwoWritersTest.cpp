// Two copies of a paper typing at the same place while a synced folder
// carries their saves back and forth: what either typed is in the merged
// text once, also where the writer rewrote the Markdown around it.

#include "document/MarkdownSyntaxUnits.h"
#include "document/PaperCRDTStore.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

PaperCRDTStore storeFromBlob(const QByteArray& blob)
{
    auto store = PaperCRDTStore::fromBlob(blob);
    EXPECT_TRUE(store.has_value());
    return std::move(*store);
}

std::vector<crdt::TextUnit> unitsOf(const QString& text)
{
    const QList<char32_t> scalars = unicode::scalars(text);
    return markdownSyntaxUnits(std::u32string_view(scalars.constData(), std::size_t(scalars.size())));
}

} // namespace

// A paragraph ending in a space ends in an entity, which the writer turns
// into a plain space once text follows. The other copy's replacing of the
// entity must not take along characters typed after the space that happen
// to be characters of the entity.
TEST(TwoWritersTest, TypingAfterATrailingSpaceSurvivesTheOtherCopyTypingThere)
{
    const QString base = u"Hello&#32;"_s;
    struct Case {
        const char* name;
        QString typed; // what copy A's writer made of the paragraph
        // How a character diff of the Markdown takes `base` to it, keeping
        // characters of the entity that equal typed ones.
        QList<TextSplice> diffSplices;
    };
    const QList<Case> cases{
        {"23", u"Hello 23"_s, {TextSplice{5, 2, u" 2"_s}, TextSplice{8, 2, {}}}},
        {"2023", u"Hello 2023"_s, {TextSplice{5, 3, u" "_s}, TextSplice{7, 1, u"023"_s}}},
        {"#3;", u"Hello #3;"_s, {TextSplice{5, 1, u" "_s}, TextSplice{8, 1, {}}}},
    };
    for (const Case& c : cases) {
        for (const bool spliced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (spliced ? ", spliced by the editor" : ", whole text"));
            PaperCRDTStore origin;
            origin.updateText(base);
            PaperCRDTStore a = storeFromBlob(origin.saveFull());
            PaperCRDTStore b = storeFromBlob(origin.saveFull());
            a.updateText(base);
            if (spliced)
                a.spliceText(base, c.diffSplices, c.typed);
            else
                a.updateText(c.typed);
            ASSERT_EQ(a.text(), std::optional<QString>(c.typed));
            b.updateText(u"Hello b"_s);

            ASSERT_TRUE(a.merge(b.saveIncremental()).has_value());
            ASSERT_TRUE(b.merge(a.saveIncremental()).has_value());
            const QString typed = c.typed.mid(5);
            const QStringList either{u"Hello"_s + typed + u" b"_s, u"Hello b"_s + typed};
            EXPECT_TRUE(either.contains(a.text().value_or(QString()))) << qPrintable(a.text().value_or(QString()));
            EXPECT_EQ(a.text(), b.text());
        }
    }
}

TEST(TwoWritersTest, EntitiesCommentsAndListNumbersAreUnits)
{
    using Units = std::vector<crdt::TextUnit>;
    struct Case {
        QString text;
        Units units;
    };
    const QList<Case> cases{
        {u"Hello&#32;"_s, {{5, 10}}},
        {u"a &amp; b &#x1F600; c &#9;"_s, {{2, 7}, {10, 19}, {22, 26}}},
        {u"1. one\n\n12) two\n   3. three"_s, {{0, 2}, {8, 11}, {19, 21}}},
        {u"&; & #32; &#; &#12345678; &amp"_s, {}},
        {u"1.5 is no item\nx 2. neither\n3.\n"_s, {{28, 30}}},
        {u"end <!-- -->, a<!-- -->*b* <!-- x -->"_s, {{4, 12}, {15, 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(unitsOf(c.text), c.units);
    }
}
