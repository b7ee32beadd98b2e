// Two or three copies of one paper typing at random places while their saves
// cross a synced folder in random orders, each edit going the way the
// window's does: typed into the rich text, written back as Markdown splices
// into the paper's CRDT store, merged, and read back into the text. Whatever
// order the merges come in, every typed character is in the merged text
// once, and all copies end with one text.

#include "document/PaperCRDTStore.h"
#include "editor/ListMarkerEditing.h"
#include "editor/SelectionThroughChange.h"
#include "richtext/IncrementalMarkdown.h"
#include "richtext/InlineStyling.h"
#include "richtext/MarkdownRichText.h"
#include "theme/PaperTheme.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Prose with trailing spaces (written as entities), an ordered and a bullet
// list, and chips: the places where the writer's Markdown is not the text.
const QString startingManuscript = u"Hello \n\n"
                                   "1. first item\n"
                                   "2. second item\n\n"
                                   "- a bullet\n"
                                   "- another \n\n"
                                   "See [@key1] and $x_1$ here [@key2]\n\n"
                                   "Ends with a space "_s;

// What a writer types: characters that entities, list numbers and chips
// are made of, and letters.
const QString typedCharacters = u"23#;&1.ab@x"_s;

std::map<QChar, qsizetype> countTyped(const QString& text)
{
    std::map<QChar, qsizetype> counts;
    for (const QChar c : text) {
        if (typedCharacters.contains(c))
            ++counts[c];
    }
    return counts;
}

// Places through the merge a copy just made, as an open paper knows them.
class MergePlaces final : public ManuscriptPlaces {
public:
    MergePlaces(const PaperCRDTStore& store, const QString& before, const QByteArray& heads)
        : m_store(store)
        , m_before(before)
        , m_heads(heads)
    {
    }

    std::optional<qsizetype> placeAfterMerge(
        const QString& before, const QString& after, qsizetype offset) const override
    {
        if (before != m_before || m_store.text() != std::optional<QString>(after))
            return std::nullopt;
        return m_store.placeSince(m_heads, offset);
    }

private:
    const PaperCRDTStore& m_store;
    QString m_before;
    QByteArray m_heads;
};

// One copy: its store, and the rich text on its screen with the record of
// the Markdown that text writes.
class Copy {
public:
    explicit Copy(PaperCRDTStore store)
        : m_store(std::move(store))
    {
        reload();
    }

    PaperCRDTStore& store() { return m_store; }
    QString plainText() const { return m_document->toPlainText(); }

    // What the stored Markdown shows when it is read again.
    QString storedText() const
    {
        return MarkdownRichText::attributedString(
            m_store.text().value_or(QString()), PaperTheme::standard(), {}, {}, {}, {})
            ->toPlainText();
    }

    // Types `c` at `where` (0..1) of the text, as the editor writes it back.
    // The caret goes where a click there puts it: never before or inside a
    // list item's marker, which the writer replaces with its own; and what is
    // typed takes the caret's typing attributes: nothing of a chip before it.
    void type(QChar c, double where)
    {
        const int length = m_document->characterCount() - 1;
        const int clicked = std::clamp(int(where * (length + 1)), 0, length);
        typeAt(c, selectionOffListMarkers(*m_document, std::nullopt, {clicked, 0}, CaretTravel::pointer).location);
    }

    // Puts the caret at the end of the paragraph that begins with `start`.
    void placeCaretAtEndOf(const QString& start)
    {
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(start))
                m_caret = block.position() + block.length() - 1;
    }

    // Types `c` where the caret is, and the caret goes on after it.
    void typeAtCaret(QChar c) { typeAt(c, m_caret); }

    void typeAt(QChar c, int position)
    {
        QTextCursor cursor(m_document.get());
        cursor.setPosition(position);
        const QString before = m_incremental.markdown();
        const std::optional<AttributeSet> typing
            = typingAttributes(*m_document, cursor.position(), PaperTheme::standard());
        ASSERT_TRUE(typing.has_value());
        cursor.insertText(QString(c), typing->character);
        m_caret = cursor.position();
        const std::optional<QList<TextSplice>> splices = m_incremental.update(*m_document);
        if (splices) {
            m_store.spliceText(before, *splices, m_incremental.markdown());
        } else {
            m_store.updateText(m_incremental.rebuild(*m_document));
        }
        ASSERT_EQ(m_store.text(), std::optional<QString>(m_incremental.markdown()));
    }

    // Merges the other copy's save and shows the merged text, as a window
    // does when the synced folder brings it: the caret is carried through
    // the change.
    void mergeFrom(Copy& other)
    {
        const QByteArray heads = m_store.headsBytes();
        ASSERT_TRUE(m_store.merge(other.m_store.saveIncremental()).has_value());
        const QString merged = m_store.text().value_or(QString());
        if (merged == m_incremental.markdown())
            return;
        const MergePlaces places(m_store, m_incremental.markdown(), heads);
        const std::pair<qsizetype, qsizetype> caret
            = markdownSelectionThroughChange(*m_document, {m_caret, 0}, merged, &places);
        const QString before = m_incremental.markdown();
        reload(&before);
        m_caret = shownSelection(*m_document, caret, merged).location;
    }

private:
    // With `changedFrom`, the Markdown shown before a merge: what the merge
    // touched forgets what it was read from, as in the window.
    void reload(const QString* changedFrom = nullptr)
    {
        StyledText text
            = MarkdownRichText::styledText(m_store.text().value_or(QString()), PaperTheme::standard(), {}, {}, {}, {});
        if (changedFrom != nullptr)
            MarkdownRichText::forgetChangedSources(text, *changedFrom);
        m_document = text.toDocument();
        // A document reports its changes once it has a layout.
        m_document->documentLayout();
        QObject::connect(m_document.get(), &QTextDocument::contentsChange, m_document.get(),
            [this](int position, int removed, int added) {
                m_incremental.noteChange(*m_document, position, removed, added);
            });
        // The first write after a read is a whole one: what the writer makes
        // of the merged Markdown need not be that Markdown.
        const QString written = m_incremental.rebuild(*m_document);
        if (m_store.text() != std::optional<QString>(written))
            m_store.updateText(written);
    }

    PaperCRDTStore m_store;
    std::unique_ptr<QTextDocument> m_document;
    IncrementalMarkdown m_incremental;
    int m_caret = 0;
};

} // namespace

// Everyone hears from everyone until no merge brings anything new (reading a
// merged text may write it anew).
void mergeAll(std::vector<std::unique_ptr<Copy>>& copies)
{
    int rounds = 0;
    for (bool changed = true; changed;) {
        ASSERT_LT(++rounds, 12) << "the copies never agree";
        changed = false;
        for (auto& to : copies) {
            for (auto& from : copies) {
                if (to == from)
                    continue;
                const QByteArray heads = to->store().headsBytes();
                ASSERT_NO_FATAL_FAILURE(to->mergeFrom(*from));
                changed = changed || to->store().headsBytes() != heads;
            }
        }
    }
}

// Runs the seeds from `first` to `last`: in each, two or three copies of one
// paper type random characters at random places (right after spaces,
// entities, list markers and chips among them) and merge in random orders;
// every typed character must be in the merged text exactly as often as it
// was typed, and all copies must agree. `steps` counts the steps taken.
void runScenarios(int first, int last, int& steps)
{
    PaperCRDTStore origin;
    origin.updateText(startingManuscript);
    const QByteArray shared = Copy(std::move(origin)).store().saveFull();
    const std::map<QChar, qsizetype> startingCounts = [&] {
        Copy reader(PaperCRDTStore::fromBlob(shared).value());
        return countTyped(reader.plainText());
    }();

    for (int seed = first; seed <= last; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng{std::uint32_t(seed)};
        const int copyCount = seed % 2 == 0 ? 2 : 3;
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < copyCount; ++i)
            copies.push_back(std::make_unique<Copy>(PaperCRDTStore::fromBlob(shared).value()));
        std::map<QChar, qsizetype> expected = startingCounts;
        std::uniform_real_distribution<double> place(0.0, 1.0);
        std::vector<std::map<QChar, qsizetype>> seen(copies.size(), startingCounts);
        const auto noCopyLost = [&](int step) {
            for (std::size_t i = 0; i < copies.size(); ++i) {
                const std::map<QChar, qsizetype> now = countTyped(copies[i]->plainText());
                for (const auto& [typed, count] : seen[i]) {
                    const auto it = now.find(typed);
                    ASSERT_GE(it == now.end() ? 0 : it->second, count)
                        << "copy " << i << " step " << step << ": " << qPrintable(copies[i]->plainText());
                }
                seen[i] = now;
            }
        };
        for (int step = 0; step < 24; ++step, ++steps) {
            ASSERT_NO_FATAL_FAILURE(noCopyLost(step));
            Copy& copy = *copies[rng() % copies.size()];
            if (rng() % 3 == 0) {
                Copy& other = *copies[rng() % copies.size()];
                if (&other != &copy) {
                    const QString before = copy.plainText();
                    ASSERT_NO_FATAL_FAILURE(copy.mergeFrom(other));
                    for (const auto& [typed, count] : countTyped(before))
                        ASSERT_GE(countTyped(copy.plainText())[typed], count)
                            << "merge at step " << step << ": " << qPrintable(before) << " became "
                            << qPrintable(copy.plainText());
                }
                continue;
            }
            // Now and then right at the end, where the trailing space is.
            const double where = rng() % 4 == 0 ? 1.0 : place(rng);
            const QChar c = typedCharacters[qsizetype(rng() % typedCharacters.size())];
            const qsizetype had = countTyped(copy.plainText())[c];
            ASSERT_NO_FATAL_FAILURE(copy.type(c, where));
            ASSERT_EQ(countTyped(copy.plainText())[c], had + 1) << "typed alone, step " << step;
            // What was typed is in what the copy saves, not only on its screen.
            ASSERT_EQ(countTyped(copy.storedText()), countTyped(copy.plainText()))
                << "step " << step << ": " << qPrintable(copy.plainText())
                << "\nstored: " << qPrintable(copy.store().text().value_or(QString()));
            ++expected[c];
        }
        int rounds = 0;
        // Everyone hears from everyone until no merge brings anything new
        // (reading a merged text may write it anew).
        for (bool changed = true; changed;) {
            ASSERT_LT(++rounds, 12) << "the copies never agree";
            changed = false;
            for (auto& to : copies) {
                for (auto& from : copies) {
                    if (to == from) {
                        continue;
                    }
                    const QByteArray heads = to->store().headsBytes();
                    const QString before = to->plainText();
                    ASSERT_NO_FATAL_FAILURE(to->mergeFrom(*from));
                    for (const auto& [typed, count] : countTyped(before))
                        ASSERT_GE(countTyped(to->plainText())[typed], count)
                            << "final merge: " << qPrintable(before) << " became " << qPrintable(to->plainText())
                            << " merging " << qPrintable(from->plainText());
                    changed = changed || to->store().headsBytes() != heads;
                }
            }
        }
        const QString merged = copies.front()->plainText();
        for (const auto& copy : copies) {
            EXPECT_EQ(copy->store().text(), copies.front()->store().text());
            EXPECT_EQ(copy->plainText(), merged);
        }
        EXPECT_EQ(countTyped(merged), expected) << qPrintable(merged);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A fixed set of seeds, few enough to take seconds under the sanitizers.
TEST(TwoWritersPropertyTest, EveryTypedCharacterSurvivesMergesInAnyOrder)
{
    constexpr int scenarios = 32;
    int steps = 0;
    runScenarios(1, scenarios, steps);
    std::cout << "Ran " << scenarios << " scenarios of two or three copies, " << steps << " steps in all\n";
}

// Two writers type a word each at the end of one paragraph, both words
// beginning with a space, while their saves cross in random orders; each
// writer's caret is carried through every merge as the window carries it.
// Every typed character, the spaces too, must be in the merged text, and with
// `whole` each word must end whole, its letters together.
void typeAtOneParagraphsEnd(bool whole)
{
    PaperCRDTStore origin;
    origin.updateText(u"Opening words.\n\nThe shared paragraph\n\nClosing words.\n"_s);
    const QByteArray shared = Copy(std::move(origin)).store().saveFull();
    const QString words[] = {u" ar4w0014z"_s, u" br4w0015z"_s};
    for (int seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng{std::uint32_t(seed)};
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 2; ++i) {
            copies.push_back(std::make_unique<Copy>(PaperCRDTStore::fromBlob(shared).value()));
            copies.back()->placeCaretAtEndOf(u"The shared paragraph"_s);
        }
        qsizetype typed[] = {0, 0};
        while (typed[0] < words[0].size() || typed[1] < words[1].size()) {
            std::size_t writer = rng() % 2;
            if (typed[writer] == words[writer].size())
                writer = 1 - writer;
            if (rng() % 3 == 0) {
                ASSERT_NO_FATAL_FAILURE(copies[writer]->mergeFrom(*copies[1 - writer]));
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(copies[writer]->typeAtCaret(words[writer][typed[writer]++]));
        }
        ASSERT_NO_FATAL_FAILURE(mergeAll(copies));
        const QString merged = copies.front()->plainText();
        EXPECT_EQ(copies.back()->plainText(), merged);
        const QString paragraph = merged.section(u'\n', 1, 1);
        QString letters = paragraph.mid(u"The shared paragraph"_s.size());
        QString expected = words[0] + words[1];
        std::sort(letters.begin(), letters.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(letters, expected) << qPrintable(paragraph);
        if (whole) {
            for (const QString& word : words)
                EXPECT_TRUE(merged.contains(word)) << qPrintable(word) << " is cut in " << qPrintable(merged);
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

// The places where this went wrong: a blank typed before the other copy's
// trailing one and handed on after it; a caret carried through a merge by a
// diff that cannot tell the two copies' blanks apart; and a trailing blank
// written as a reference, which both copies replace by a blank of their own
// once they type after it.
TEST(TwoWritersPropertyTest, LeadingSpacesTypedAtOneParagraphsEndByBothWritersAreKept)
{
    typeAtOneParagraphsEnd(false);
}

TEST(TwoWritersPropertyTest, WordsTypedAtOneParagraphsEndByBothWritersStayWhole)
{
    typeAtOneParagraphsEnd(true);
}
