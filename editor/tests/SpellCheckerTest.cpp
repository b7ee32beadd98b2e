/*
 * Tests how the spelling checker picks and queries a Hunspell dictionary, and how the highlighter
 * turns its verdicts into underlines on a QTextDocument. The checker tests build small
 * dictionaries in temporary folders where the outcome depends on the word list, and use the
 * installed English one elsewhere. The highlighter tests put text into a document, let the event
 * loop run where checking is deferred, and read the underlines back from the block layouts. Short
 * texts and edits are expected to be checked at once, while long texts go through slices that end
 * with checkingFinished. Most highlighter tests share one English checker, so the dictionary is
 * loaded once for them.
 */
#include "editor/SpellChecker.h"
#include "editor/SpellHighlighter.h"

#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineStyle.h"
#include "richtext/PictureAttachment.h"
#include "richtext/TextAttributes.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Tests that use this folder need a Hunspell en_US dictionary installed there; without it they
// fail at their isAvailable assertions or on missing underlines.
const QStringList systemPaths{u"/usr/share/hunspell"_s};

// Returns void because ASSERT_TRUE needs that: on failure it leaves this function, and the calling
// test carries on with the failure recorded. The file is closed when the QFile goes out of scope,
// so a checker built afterwards reads the complete bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The function-local static is built on the first call and lives until the process ends. Sharing
// it between tests is possible because the checker is const; a test that needs another dictionary
// builds its own.
std::shared_ptr<const SpellChecker> english()
{
    static const auto checker = std::make_shared<const SpellChecker>(u"en", systemPaths);
    return checker;
}

// The texts of the document that carry the spell-check underline.
QStringList underlinedWords(const QTextDocument& document)
{
    QStringList words;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Layout formats are laid over the text without being part of it, and that is where the
        // underlines are looked for. Ranges with another underline style are passed over, so the
        // result holds spelling marks alone, in document order.
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words.append(block.text().mid(range.start, range.length));
        }
    }
    return words;
}

} // namespace

// Covers the order of preference when no dictionary carries the exact name. For de_CH, with de_AT
// and de_DE present, the language's own region wins and gives de_DE; for sv_SE there is no such
// file, so the remaining region sv_FI is taken.
TEST(SpellCheckerTest, ChoosesTheDictionaryThatFitsTheLanguageBest)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The names are chosen to compete with each other: en_AU sorts before en_US, so "en" giving
    // en_US shows a real preference and not just the first match by name.
    for (const char* name : {"de_AT", "de_DE", "fr", "pt_BR", "nl_NL", "en_AU", "en_GB", "en_US", "sv_FI"}) {
        writeFile(folder.filePath(QString::fromLatin1(name) + u".aff"_s), "SET UTF-8\n");
        // The first line of a .dic file is its word count, so these are valid but empty lists.
        // Only the file names matter to this test.
        writeFile(folder.filePath(QString::fromLatin1(name) + u".dic"_s), "0\n");
    }
    writeFile(folder.filePath(u"it_IT.dic"_s), "0\n"); // no affix file: not a dictionary
    const QStringList paths{folder.path()};

    // An expected value of nullopt means that no dictionary fits, which is different from an empty
    // name.
    struct Row {
        const char* name;
        QString code;
        std::optional<QString> expected;
    };
    // Codes come in with a hyphen or an underscore and in either case, but the answer is spelled
    // as the file is: "de-at" gives "de_AT". An empty code gives nothing here; the fallback to
    // English belongs to the constructor, as FallsBackToEnglishOnlyWithoutALanguage shows.
    const std::vector<Row> rows{
        {"exact name", u"de_AT"_s, u"de_AT"_s},
        {"tag with hyphen and lower-case region", u"de-at"_s, u"de_AT"_s},
        {"language alone takes its own region", u"de"_s, u"de_DE"_s},
        {"unknown region falls back to the language's own", u"de_CH"_s, u"de_DE"_s},
        {"bare language dictionary", u"fr_CA"_s, u"fr"_s},
        {"a region of the language", u"pt"_s, u"pt_BR"_s},
        {"English prefers en_US", u"en"_s, u"en_US"_s},
        {"English region asked for", u"en-GB"_s, u"en_GB"_s},
        {"any region, first by name", u"sv_SE"_s, u"sv_FI"_s},
        {"upper-case language", u"NL"_s, u"nl_NL"_s},
        {"dictionary without affix file", u"it"_s, std::nullopt},
        {"language not installed", u"es"_s, std::nullopt},
        {"empty code", QString(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SpellChecker::dictionaryNameFor(row.code, paths), row.expected);
    }
}

// Runs against the real word list, so the rows keep to common words whose verdict does not depend
// on the dictionary's edition. The straight and the typographic apostrophe must both be accepted
// in "don't".
TEST(SpellCheckerTest, ChecksWordsAndSuggestsWithTheInstalledDictionary)
{
    const SpellChecker checker(u"en-US", systemPaths);
    ASSERT_TRUE(checker.isAvailable());
    EXPECT_EQ(checker.dictionaryName(), u"en_US"_s);
    struct Row {
        QString word;
        bool correct;
    };
    const std::vector<Row> rows{
        {u"manuscript"_s, true},
        {u"Manuscript"_s, true},
        {u"don't"_s, true},
        {u"don\u2019t"_s, true},
        {u"manuscirpt"_s, false},
        {u"teh"_s, false},
        {u"caf\u00e9\u0142"_s, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(checker.isCorrect(row.word), row.correct) << row.word.toStdString();
    EXPECT_TRUE(checker.suggestions(u"manuscirpt"_s).contains(u"manuscript"_s));
    // Three hundred letters go past the length up to which suggestions are worked out, so the list
    // comes back empty without a costly search.
    EXPECT_TRUE(checker.suggestions(QString(300, u'x')).isEmpty()) << "overlong words are not worked on";
}

// Separates three cases: an empty language falls back to en_US, a language without a dictionary
// gets none, and English itself gets none when the folder is empty. In the last two the checker
// still answers, calling each word correct.
TEST(SpellCheckerTest, FallsBackToEnglishOnlyWithoutALanguage)
{
    const SpellChecker fallback(u"", systemPaths);
    EXPECT_TRUE(fallback.isAvailable());
    EXPECT_EQ(fallback.dictionaryName(), u"en_US"_s);

    // English would underline nearly every word of a paper in another language.
    const SpellChecker unknownLanguage(u"xx", systemPaths);
    EXPECT_FALSE(unknownLanguage.isAvailable());
    // A checker without a dictionary must say "correct" to nonsense too. The highlighter relies on
    // this answer to leave such a paper without underlines.
    EXPECT_TRUE(unknownLanguage.isCorrect(u"qwxzt"_s));

    QTemporaryDir empty;
    const SpellChecker none(u"en", {empty.path()});
    EXPECT_FALSE(none.isAvailable());
    EXPECT_TRUE(none.dictionaryName().isEmpty());
    EXPECT_TRUE(none.isCorrect(u"qwxzt"_s));
    EXPECT_TRUE(none.suggestions(u"qwxzt"_s).isEmpty());
}

// The dictionary files are written in ISO 8859-1, where é is the single byte E9 and ï is EF. Words
// have to be converted to that encoding before the lookup, and suggestions converted back to
// QString afterwards.
TEST(SpellCheckerTest, TalksToADictionaryInItsOwnEncoding)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // TRY lists the letters Hunspell puts into a word when it looks for suggestions. With é among
    // them, "cafe" can be turned into "café", which the last expectation of this test needs.
    writeFile(folder.filePath(u"xx_XX.aff"_s), "SET ISO8859-1\nTRY ea\xe9\xefnfcv\n");
    writeFile(folder.filePath(u"xx_XX.dic"_s), "2\ncaf\xe9\nna\xefve\n");
    const SpellChecker checker(u"xx", {folder.path()});
    ASSERT_TRUE(checker.isAvailable());
    EXPECT_TRUE(checker.isCorrect(u"caf\u00e9"_s));
    EXPECT_TRUE(checker.isCorrect(u"na\u00efve"_s));
    EXPECT_FALSE(checker.isCorrect(u"cafe"_s));
    // The letter ł has no byte in ISO 8859-1. The word must be refused as a whole; dropping the
    // letter in the conversion would leave "café", which is in the list.
    EXPECT_FALSE(checker.isCorrect(u"caf\u00e9\u0142"_s)) << "a letter outside the encoding";
    EXPECT_TRUE(checker.suggestions(u"cafe"_s).contains(u"caf\u00e9"_s));
}

TEST(SpellCheckerTest, AccentsAWordListLeavesOutAreSpellingVariants)
{
    // A list spelled in plain ASCII (as en_US is) dropped the accents of its
    // loanwords; a list that spells accents is taken at its word.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeFile(folder.filePath(u"aa_AA.aff"_s), "SET UTF-8\n");
    // No accents anywhere in this list, so an accented word may be matched by its plain form:
    // "résumé" passes as "resume".
    writeFile(folder.filePath(u"aa_AA.dic"_s), "3\nnaive\ncafe\nresume\n");
    writeFile(folder.filePath(u"bb_BB.aff"_s), "SET UTF-8\n");
    // The bytes C3 AF and C3 A9 are ï and é in UTF-8. Their presence marks the list as one that
    // spells accents, so "résumé" is refused although "resume" is listed, and "naive" is refused
    // because the list has "naïve" alone.
    writeFile(folder.filePath(u"bb_BB.dic"_s), "3\nna\xc3\xafve\ncaf\xc3\xa9\nresume\n");
    const SpellChecker ascii(u"aa", {folder.path()});
    const SpellChecker accented(u"bb", {folder.path()});
    const SpellChecker installed(u"en", systemPaths);
    ASSERT_TRUE(ascii.isAvailable());
    ASSERT_TRUE(accented.isAvailable());
    ASSERT_TRUE(installed.isAvailable());

    // One word is asked of all three checkers, and each column holds the verdict expected of one
    // of them. The installed en_US list is expected to behave as the plain ASCII one does.
    struct Row {
        QString word;
        bool asciiList;
        bool accentedList;
        bool installedList;
    };
    // The second word is decomposed, as text pasted from elsewhere may be;
    // the last has a letter of its own ("ł"), not an accented one.
    const std::vector<Row> rows{
        {u"na\u00efve"_s, true, true, true},
        {u"nai\u0308ve"_s, true, true, true},
        {u"Na\u00efve"_s, true, true, true},
        {u"caf\u00e9"_s, true, true, true},
        {u"r\u00e9sum\u00e9"_s, true, false, true},
        {u"naive"_s, true, false, true},
        {u"na\u00efvf"_s, false, false, false},
        {u"caf\u0142"_s, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word.toStdString());
        EXPECT_EQ(ascii.isCorrect(row.word), row.asciiList);
        EXPECT_EQ(accented.isCorrect(row.word), row.accentedList);
        EXPECT_EQ(installed.isCorrect(row.word), row.installedList);
    }
    // The question is in decomposed form, an i followed by a combining diaeresis, while the
    // suggestion must come in composed form with the single letter ï, as the dictionary spells it.
    EXPECT_TRUE(accented.suggestions(u"nai\u0308vf"_s).contains(u"na\u00efve"_s));
}

// Pins the order of the suggestions, not just their presence, since the first is the one a reader
// is most likely to take. The capital of "Paragraf" must carry over to "Paragraph".
TEST(SpellCheckerTest, InstalledDictionarySuggestsTheLikelyWordFirst)
{
    const SpellChecker checker(u"en", systemPaths);
    ASSERT_TRUE(checker.isAvailable());
    struct Row {
        QString word;
        QString first;
    };
    const std::vector<Row> rows{
        {u"recieve"_s, u"receive"_s},
        {u"manuscirpt"_s, u"manuscript"_s},
        {u"Paragraf"_s, u"Paragraph"_s},
        {u"qxzvbnw"_s, QString()},
    };
    for (const Row& row : rows) {
        const QStringList guesses = checker.suggestions(row.word);
        EXPECT_EQ(guesses.value(0), row.first) << row.word.toStdString() << ": " << guesses.join(u", "_s).toStdString();
    }
}

// A caret position lies between two characters, so a word of 7 letters starting at 3 is touched by
// the positions 3 to 10, both ends included. The answer is the range of the whole word in document
// positions, not in positions of its block.
TEST(SpellHighlighterTest, FindsTheMisspeltWordACaretPositionTouches)
{
    QTextDocument document;
    document.documentLayout();
    QTextCursor cursor(&document);
    cursor.insertText(u"We recieve it.\nA manuscirpt"_s);
    // The explicit default format keeps this run apart from the code run that follows, so that
    // only the second "recieve" counts as code.
    cursor.insertText(u" sent "_s, QTextCharFormat());
    QTextCharFormat code;
    setAttribute(code, TextAttribute::paperInlineStyle, InlineStyle::codeBit);
    cursor.insertText(u"recieve"_s, code);
    SpellHighlighter highlighter(&document, english());
    QCoreApplication::processEvents();
    // An index into the plain text can serve as a cursor position here: each paragraph break takes
    // one place in both, so "manuscirpt" in the second paragraph is at 17 either way.
    const QString text = document.toPlainText();
    const int recieve = int(text.indexOf(u"recieve"));
    const int manuscirpt = int(text.indexOf(u"manuscirpt"));
    // The same misspelling occurs twice. The last one is the run in inline code, which must give
    // no word even though its letters are wrong.
    const int inCode = int(text.lastIndexOf(u"recieve"));
    struct Row {
        const char* name;
        int position;
        std::optional<TextRange> word;
    };
    const std::vector<Row> rows{
        {"before the first letter", recieve, TextRange{recieve, 7}},
        {"inside", recieve + 3, TextRange{recieve, 7}},
        {"after the last letter", recieve + 7, TextRange{recieve, 7}},
        {"in a correct word", recieve - 2, std::nullopt},
        {"in the space after", recieve + 8, std::nullopt},
        {"second paragraph", manuscirpt + 4, TextRange{manuscirpt, 10}},
        {"inline code is not prose", inCode + 2, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(highlighter.misspeltWordAt(row.position), row.word);
    }
    highlighter.setEnabled(false);
    EXPECT_EQ(highlighter.misspeltWordAt(recieve), std::nullopt) << "nothing while checking is off";
}

// Each row is set between the correct words "Good words" and "end.", so the expected result is
// either the row's whole text or nothing. A row that expects an underline must therefore be a
// single word.
TEST(SpellHighlighterTest, UnderlinesMisspeltProseOnly)
{
    const auto plain = [](QTextCharFormat&) {};
    struct Row {
        const char* name;
        QString text;
        // Gives the run the format that marks it as code, a citation, math and so on. Rows whose
        // text alone decides the outcome use plain, which leaves the format untouched.
        std::function<void(QTextCharFormat&)> style;
        bool underlined;
    };
    const std::vector<Row> rows{
        {"misspelt word", u"manuscirpt"_s, plain, true},
        {"correct word", u"manuscript"_s, plain, false},
        {"bold prose", u"manuscirpt"_s,
            [](QTextCharFormat& f) { setAttribute(f, TextAttribute::paperInlineStyle, InlineStyle::boldBit); }, true},
        {"inline code", u"manuscirpt"_s,
            [](QTextCharFormat& f) { setAttribute(f, TextAttribute::paperInlineStyle, InlineStyle::codeBit); }, false},
        {"citation key run", u"manuscirpt"_s,
            [](QTextCharFormat& f) { setAttribute(f, TextAttribute::paperCitationKey, u"manuscirpt"_s); }, false},
        {"math run", u"manuscirpt"_s,
            [](QTextCharFormat& f) { setAttribute(f, TextAttribute::paperMathLatex, u"manuscirpt"_s); }, false},
        {"cross-reference run", u"manuscirpt"_s,
            [](QTextCharFormat& f) { setAttribute(f, TextAttribute::paperReferenceID, u"fig1"_s); }, false},
        {"value run", u"manuscirpt"_s,
            [](QTextCharFormat& f) { setAttribute(f, TextAttribute::paperValueExpression, u"x"_s); }, false},
        {"link", u"manuscirpt"_s,
            [](QTextCharFormat& f) {
                f.setAnchor(true);
                f.setAnchorHref(u"https://example.org"_s);
            },
            false},
        {"URL", u"https://manuscirpt.example.org/drafts"_s, plain, false},
        {"bare web address", u"www.manuscirpt.org"_s, plain, false},
        {"e-mail address", u"author@manuscirpt.org"_s, plain, false},
        {"typed citation", u"[@manuscirpt]"_s, plain, false},
        {"typed cross-reference", u"[#manuscirpt]"_s, plain, false},
        {"word with digits", u"manuscirpt2"_s, plain, false},
        {"typographic apostrophe", u"don\u2019t"_s, plain, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(u"Good words "_s, QTextCharFormat());
        QTextCharFormat format;
        row.style(format);
        cursor.insertText(row.text, format);
        // The default format is passed explicitly, because insertText without one would take over
        // the format of the run before it, and " end." would then become part of the code, link or
        // citation.
        cursor.insertText(u" end."_s, QTextCharFormat());
        SpellHighlighter highlighter(&document, english());
        // The text was in the document before the highlighter was made, so its first check is
        // given a turn of the event loop before the underlines are read.
        QCoreApplication::processEvents();
        const QStringList expected = row.underlined ? QStringList{row.text} : QStringList{};
        EXPECT_EQ(underlinedWords(document), expected);
    }
}

// An attachment takes one object replacement character in the text. "Befor" and "after" touch it
// on both sides and must still be read as two words, the first wrong and the second right.
TEST(SpellHighlighterTest, SkipsAttachmentCharacters)
{
    QTextDocument document;
    const AttachmentID id = AttachmentRegistry::of(document).add(
        std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF(0, 0, 10, 10)));
    QTextCursor cursor(&document);
    cursor.insertText(u"Befor"_s);
    QTextCharFormat chip = attachmentCharFormat(AttachmentKind::picture, id);
    // The chip carries a citation key as well, so it is both an attachment and a run that is not
    // prose.
    setAttribute(chip, TextAttribute::paperCitationKey, u"key"_s);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), chip);
    cursor.insertText(u"after"_s, QTextCharFormat());
    SpellHighlighter highlighter(&document, english());
    QCoreApplication::processEvents();
    EXPECT_EQ(underlinedWords(document), QStringList{u"Befor"_s}) << "the chip splits the words and is not checked";
}

// Follows one highlighter through typing, switching off and switching on. After the first check
// the event loop is not run again, so each later expectation also shows that the underlines are up
// to date as soon as the call returns.
TEST(SpellHighlighterTest, FollowsTypingAndSwitchesOnAndOff)
{
    QTextDocument document;
    document.documentLayout(); // as in a text view: without a layout the document reports no changes
    QTextCursor cursor(&document);
    cursor.insertText(u"A paragraf with a mistake.\nA clean paragraph."_s);
    SpellHighlighter highlighter(&document, english());
    QCoreApplication::processEvents();
    EXPECT_EQ(underlinedWords(document), QStringList{u"paragraf"_s});

    cursor.movePosition(QTextCursor::End);
    cursor.insertText(u" Anotherr one."_s);
    EXPECT_EQ(underlinedWords(document), (QStringList{u"paragraf"_s, u"Anotherr"_s}));

    highlighter.setEnabled(false);
    EXPECT_FALSE(highlighter.isEnabled());
    EXPECT_TRUE(underlinedWords(document).isEmpty());
    // The text grows while checking is off. Switching on must therefore check the document anew:
    // bringing back the earlier underlines would miss "Mispelled".
    cursor.insertText(u" Mispelled while off."_s);
    EXPECT_TRUE(underlinedWords(document).isEmpty());

    highlighter.setEnabled(true);
    EXPECT_EQ(underlinedWords(document), (QStringList{u"paragraf"_s, u"Anotherr"_s, u"Mispelled"_s}));
    EXPECT_EQ(
        document.toPlainText(), u"A paragraf with a mistake.\nA clean paragraph. Anotherr one. Mispelled while off."_s)
        << "the text itself is untouched";
    // The underline must stay in the layout. If it were in the character format it would become
    // part of the document itself, and so of whatever is made from its formats.
    EXPECT_FALSE(document.begin().begin().fragment().charFormat().hasProperty(QTextFormat::TextUnderlineStyle));
}

TEST(SpellHighlighterTest, AnEditInsideAParagraphUnderlinesAsCheckingTheWholeParagraphDoes)
{
    // Only the words around an edit are checked again; the underlines must
    // come out as a check of the whole paragraph gives them.
    const QString text = u"Frist a paragraf with misstakes, then www.exmple.org and mail@smithh.org, "
                         "wordz @smithh [#fig1] and more txet.\nA secnd one."_s;
    // An edit replaces the given number of characters at the location with the typed text. Either
    // part may be empty: nothing removed is plain typing, and nothing typed is plain deleting.
    struct Case {
        const char* name;
        int location;
        int removed;
        QString typed;
    };
    // Locations count from the start of the text and depend on its exact wording. "misstakes"
    // begins at 22, so taking out the character at 24 leaves "mistakes"; the 6 characters from 42
    // are "exmple" inside the web address; 110 is the end of the first paragraph and 113 the start
    // of "secnd". A change to the text means counting them again.
    const QList<Case> cases{
        {"a letter taken out mends a word", 24, 1, QString()},
        {"a letter spoils a word", 19, 0, u"q"_s},
        {"a space taken out joins two words", 5, 1, QString()},
        {"a space put in splits a word", 27, 0, u" "_s},
        {"typed at the paragraph's start", 0, 0, u"Xyzzy "_s},
        {"typed at the paragraph's end", 110, 0, u" zork"_s},
        {"a word in an address replaced", 42, 6, u"exampel"_s},
        {"an at sign before a word", 74, 0, u"@"_s},
        {"a word deleted before misspelt ones", 0, 6, QString()},
        {"a space between words taken out", 95, 1, QString()},
        {"in the second paragraph", 113, 0, u"oops"_s},
    };
    // Each case gets a fresh document and highlighter, so one edit cannot shift the locations of
    // the next.
    for (const Case& c : cases) {
        QTextDocument document;
        document.documentLayout();
        QTextCursor cursor(&document);
        cursor.insertText(text);
        SpellHighlighter highlighter(&document, english());
        QCoreApplication::processEvents();
        // Makes sure that the first check has happened. Without any underlines the comparison
        // below could hold for two empty lists and prove nothing.
        ASSERT_FALSE(underlinedWords(document).isEmpty());
        cursor.setPosition(c.location);
        cursor.setPosition(c.location + c.removed, QTextCursor::KeepAnchor);
        cursor.insertText(c.typed);
        // Collects position and length in the document, not just the words: the text holds
        // "smithh" twice, and an underline on the wrong one would look the same by its word alone.
        const auto ranges = [&document] {
            QList<std::pair<int, int>> all;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                for (const QTextLayout::FormatRange& range : block.layout()->formats())
                    all.append({block.position() + range.start, range.length});
            }
            return all;
        };
        // Taken before rehighlight, which checks the whole text and replaces the state under test.
        // The second reading then serves as the reference for the first.
        const QList<std::pair<int, int>> afterEdit = ranges();
        const QStringList words = underlinedWords(document);
        highlighter.rehighlight();
        EXPECT_EQ(afterEdit, ranges()) << c.name;
        EXPECT_EQ(words, underlinedWords(document)) << c.name;
    }

    // A word that turns into code is no longer prose.
    QTextDocument document;
    document.documentLayout();
    QTextCursor cursor(&document);
    cursor.insertText(u"Some wordz here and thrre."_s);
    SpellHighlighter highlighter(&document, english());
    QCoreApplication::processEvents();
    // Positions 5 to 10 are "wordz". Only the format changes here and not a single letter, yet the
    // underline has to go.
    cursor.setPosition(5);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    QTextCharFormat code;
    setInlineStyle(code, InlineStyle::code());
    cursor.mergeCharFormat(code);
    EXPECT_EQ(underlinedWords(document), QStringList{u"thrre"_s});
}

// A checker without a dictionary and no checker at all must both leave the text alone. The first
// highlighter is then given English, and its nonsense words are underlined without the event loop
// running in between.
TEST(SpellHighlighterTest, WithoutDictionaryNothingIsUnderlined)
{
    QTemporaryDir empty;
    QTextDocument withoutDictionary;
    QTextCursor(&withoutDictionary).insertText(u"Qwxzt blorf snarg."_s);
    SpellHighlighter highlighter(
        &withoutDictionary, std::make_shared<const SpellChecker>(u"en", QStringList{empty.path()}));
    QTextDocument withoutChecker;
    QTextCursor(&withoutChecker).insertText(u"Qwxzt blorf snarg."_s);
    SpellHighlighter nothing(&withoutChecker, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(underlinedWords(withoutDictionary).isEmpty());
    EXPECT_TRUE(underlinedWords(withoutChecker).isEmpty());

    // A dictionary installed later (the paper's language changed) checks the text.
    highlighter.setSpellChecker(english());
    EXPECT_EQ(underlinedWords(withoutDictionary), (QStringList{u"Qwxzt"_s, u"blorf"_s, u"snarg"_s}));
}

// A paper's text arrives in one piece: the first screen is checked at once,
// the rest from the event loop, while typing is still checked as it happens.
TEST(SpellHighlighterTest, ALongTextIsCheckedFromTheFirstScreenOnAndTheRestInSlices)
{
    QTextDocument document;
    document.documentLayout();
    SpellHighlighter highlighter(&document, english());
    QString text = u"Teh first paragraph.\n"_s;
    const QString clean = u"The seedlings were measured under the light regime.\n"_s;
    text += clean.repeated(400) + u"A middel paragraph.\n"_s + clean.repeated(400) + u"The lastt paragraph."_s;
    // Guards the premise of the test: a text at or below the threshold might be checked in one go,
    // and isChecking would say nothing about slices.
    ASSERT_GT(text.size(), SpellHighlighter::sliceThreshold);
    QTextCursor cursor(&document);
    cursor.insertText(text);
    EXPECT_TRUE(highlighter.isChecking());
    EXPECT_EQ(underlinedWords(document), QStringList{u"Teh"_s});

    // Typed text is checked at once; where the reader scrolls to, too.
    cursor.setPosition(0);
    cursor.insertText(u"Typped while checking.\n"_s);
    // The middle paragraph was block 401, after the first one and 400 clean ones. The line typed
    // at the top has moved it down by one.
    const QTextBlock middle = document.findBlockByNumber(402);
    ASSERT_EQ(middle.text(), u"A middel paragraph."_s);
    // Stands in for a reader who scrolls there. The paragraph is checked at once, ahead of its
    // turn, while "lastt" further down stays without an underline.
    highlighter.setVisibleRange(middle.position(), middle.position() + middle.length());
    EXPECT_EQ(underlinedWords(document), (QStringList{u"Typped"_s, u"Teh"_s, u"middel"_s}));

    // wait sees only signals sent while it runs the event loop, so the check must still be under
    // way at this point. The 30 seconds are an upper limit and not a delay.
    QSignalSpy finished(&highlighter, &SpellHighlighter::checkingFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(highlighter.isChecking());
    EXPECT_EQ(underlinedWords(document), (QStringList{u"Typped"_s, u"Teh"_s, u"middel"_s, u"lastt"_s}));
}

// One paragraph longer than a slice should take: it is read a stretch at a
// time and underlined once read through; typing in it meanwhile is checked at
// once around the caret, without reading the paragraph whole on the key.
TEST(SpellHighlighterTest, ALongParagraphIsReadAStretchAtATimeAndUnderlinedWhenReadThrough)
{
    QTextDocument document;
    document.documentLayout();
    SpellHighlighter highlighter(&document, english());
    const QString clean = u"The seedlings were measured under the light regime. "_s;
    const QString paragraph
        = u"Teh start. "_s + clean.repeated(600) + u"A middel word. "_s + clean.repeated(600) + u"The lastt word."_s;
    // The paragraph must be longer than what is checked in one go, or its words would be
    // underlined together with "shrot".
    ASSERT_GT(paragraph.size(), SpellHighlighter::longBlockCharacters);
    QTextCursor cursor(&document);
    cursor.insertText(u"A shrot paragraph.\n"_s + paragraph);
    EXPECT_TRUE(highlighter.isChecking());
    EXPECT_EQ(underlinedWords(document), QStringList{u"shrot"_s}) << "the long paragraph waits for the slices";

    // Four characters into the paragraph is just behind "Teh ", so the typed word lands before
    // "start.". It is underlined at once, while its neighbour "Teh" still waits for the whole
    // paragraph to be read.
    cursor.setPosition(document.findBlockByNumber(1).position() + 4);
    cursor.insertText(u"wrnog "_s);
    EXPECT_EQ(underlinedWords(document), (QStringList{u"shrot"_s, u"wrnog"_s}));

    QSignalSpy finished(&highlighter, &SpellHighlighter::checkingFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(underlinedWords(document), (QStringList{u"shrot"_s, u"Teh"_s, u"wrnog"_s, u"middel"_s, u"lastt"_s}));
}

// A long paragraph is read in stretches of bounded length, each ending where
// no word crosses, that together cover it once: also text without any white
// space, which would otherwise be read whole in one step.
TEST(SpellHighlighterTest, ALongParagraphIsReadInBoundedStretchesThatCoverIt)
{
    constexpr qsizetype stretch = SpellHighlighter::stretchCharacters;
    const QString prose = u"The seedlings were measured under the light regime. "_s;
    // The character at the end of a stretch is the first one outside it, so this asks for a
    // stretch that stops right before white space.
    const auto atWhiteSpace = [](const QString& text, qsizetype end, qsizetype) { return text.at(end).isSpace(); };
    struct Row {
        const char* name;
        QString paragraph;
        // Whether a stretch of the paragraph that is not its last may end
        // where this one does.
        std::function<bool(const QString& text, qsizetype end, qsizetype length)> endsWell;
    };
    const std::vector<Row> rows{
        {"prose", prose.repeated(1'000), atWhiteSpace},
        {"words without white space", u"seedlings/measured/"_s.repeated(3'000),
            [](const QString& text, qsizetype end, qsizetype) {
                // The cut may fall on either side of a slash, since a word is whole in both cases.
                return text.at(end) == u'/' || text.at(end - 1) == u'/';
            }},
        {"one endless word", QString(60'000, u'a'),
            [](const QString&, qsizetype, qsizetype length) { return length == 2 * stretch; }},
        {"white space only far apart", (QString(3 * stretch, u'b') + u' ').repeated(10),
            [](const QString& text, qsizetype end, qsizetype length) {
                // The first white space is 3 stretches away and a stretch may take 2 at most, so
                // some stretches must end inside a word at the limit, and others can reach the
                // space.
                return text.at(end).isSpace() || length == 2 * stretch;
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument document;
        // The paragraphs around it show that the offsets count from the start of the block and not
        // of the document.
        QTextCursor(&document).insertText(u"Before.\n"_s + row.paragraph + u"\nAfter."_s);
        const QTextBlock block = document.findBlockByNumber(1);
        ASSERT_EQ(block.text(), row.paragraph);
        qsizetype from = 0;
        int steps = 0;
        // Walks the paragraph as the slices do, each stretch starting where the last one ended.
        // This shows at once that there are no gaps and no overlaps.
        while (from < row.paragraph.size()) {
            const SpellHighlighter::Span span = SpellHighlighter::stretchAfter(block, from);
            ASSERT_EQ(span.start, from);
            ASSERT_LE(span.end - span.start, 2 * stretch) << "at " << from;
            // The last stretch is exempt: it may be shorter than the rest, and there is no
            // character behind it to look at.
            if (span.end < row.paragraph.size()) {
                // The lower bound keeps the walk moving. With at least half a stretch gained on
                // each step but the last, the number of steps cannot exceed the length divided by
                // half a stretch, plus one, as checked after the loop.
                ASSERT_GE(span.end - span.start, stretch / 2) << "at " << from;
                EXPECT_TRUE(row.endsWell(row.paragraph, span.end, span.end - span.start)) << "ends at " << span.end;
            }
            from = span.end;
            ++steps;
        }
        EXPECT_EQ(from, row.paragraph.size());
        EXPECT_LE(steps, row.paragraph.size() / (stretch / 2) + 1);
    }
}

// A long paragraph without white space is underlined word by word like any
// other, misspelt words where its stretches meet included; the word at a
// caret is found without reading the paragraph whole.
TEST(SpellHighlighterTest, ALongParagraphWithoutWhiteSpaceIsUnderlinedWordByWord)
{
    QTextDocument document;
    document.documentLayout();
    SpellHighlighter highlighter(&document, english());
    QString paragraph;
    QStringList misspelt;
    for (int i = 0; i < 3'000; ++i) {
        paragraph += u"seedlings/measured/"_s;
        // Puts a misspelling after every 250 rounds, so 12 in all. They lie 4756 characters apart:
        // 250 times the 19 of "seedlings/measured/" and the 6 of "wrnog/".
        if (i % 250 == 249) {
            paragraph += u"wrnog/"_s;
            misspelt.append(u"wrnog"_s);
        }
    }
    ASSERT_GT(paragraph.size(), 4 * SpellHighlighter::stretchCharacters);
    QTextCursor cursor(&document);
    cursor.insertText(u"A shrot paragraph.\n"_s + paragraph);
    QSignalSpy finished(&highlighter, &SpellHighlighter::checkingFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(underlinedWords(document), QStringList{u"shrot"_s} + misspelt);

    const int start = document.findBlockByNumber(1).position();
    const int wrong = start + int(paragraph.indexOf(u"wrnog"));
    // Two letters into the first misspelling, the answer must be that word alone, bounded by the
    // slashes. Three letters into the paragraph lies "seedlings", which is correct and gives
    // nothing.
    EXPECT_EQ(highlighter.misspeltWordAt(wrong + 2), (TextRange{wrong, 5}));
    EXPECT_EQ(highlighter.misspeltWordAt(start + 3), std::nullopt);
}

// A paper loaded again over its old text: no underline of the old text
// stays, in the first paragraph (the one block the document keeps) or
// anywhere else, and typing afterwards is checked as it happens.
TEST(SpellHighlighterTest, AWholeNewTextKeepsNoUnderlineOfTheOldOne)
{
    QTextDocument document;
    document.documentLayout();
    QTextCursor cursor(&document);
    cursor.insertText(u"A paragraf here, then the rest.\nAnd a secnd one."_s);
    SpellHighlighter highlighter(&document, english());
    QCoreApplication::processEvents();
    ASSERT_EQ(underlinedWords(document), (QStringList{u"paragraf"_s, u"secnd"_s}));

    const QString clean = u"The seedlings were measured under the light regime.\n"_s;
    const QString text = u"Fine words at the top, one wrnog.\n"_s + clean.repeated(800) + u"The lastt paragraph."_s;
    ASSERT_GT(text.size(), SpellHighlighter::sliceThreshold);
    // Selecting the whole document and inserting over it replaces the text in a single edit, as
    // loading a paper again does.
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    // Neither "paragraf" nor "secnd" may remain, and "wrnog" shows that the start of the new text
    // was checked at once. The end, with "lastt", waits for the slices.
    EXPECT_EQ(underlinedWords(document), QStringList{u"wrnog"_s});

    cursor.movePosition(QTextCursor::End);
    cursor.insertText(u" Typped."_s);
    QSignalSpy finished(&highlighter, &SpellHighlighter::checkingFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(underlinedWords(document), (QStringList{u"wrnog"_s, u"lastt"_s, u"Typped"_s}));
}

// Setting a future leaves the highlighter without underlines until the result comes. The text must
// then be checked without any further call from outside.
TEST(SpellHighlighterTest, ADictionaryStillLoadingChecksTheTextWhenItArrives)
{
    QTextDocument document;
    QTextCursor(&document).insertText(u"A paragraf with a mistake."_s);
    SpellHighlighter highlighter(&document, nullptr);
    QPromise<std::shared_ptr<const SpellChecker>> loading;
    loading.start();
    highlighter.setSpellChecker(loading.future());
    QCoreApplication::processEvents();
    EXPECT_TRUE(highlighter.isLoadingSpellChecker());
    EXPECT_TRUE(underlinedWords(document).isEmpty());
    loading.addResult(english());
    loading.finish();
    // The result is taken up through the event loop, so the test has to keep it running until the
    // highlighter reports that loading is over.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return !highlighter.isLoadingSpellChecker(); }));
    EXPECT_EQ(underlinedWords(document), QStringList{u"paragraf"_s});

    // The language changed again before the first dictionary arrived: the
    // late arrival is not used.
    QPromise<std::shared_ptr<const SpellChecker>> late;
    late.start();
    highlighter.setSpellChecker(late.future());
    QTemporaryDir empty;
    const auto none = std::make_shared<const SpellChecker>(u"en", QStringList{empty.path()});
    // A checker set directly takes the place of the pending future. The English result that
    // arrives next would underline "paragraf" if it were still taken up.
    highlighter.setSpellChecker(none);
    late.addResult(english());
    late.finish();
    // There is no signal to wait for when nothing should happen, so the event loop is given a
    // short time in which a late result could do its damage.
    QTest::qWait(50);
    EXPECT_EQ(highlighter.spellChecker(), none);
    EXPECT_TRUE(underlinedWords(document).isEmpty());
}

// Asking twice for the same language must give the very same checker, compared by pointer, even
// when the second request is made before the first result was fetched.
TEST(SpellCheckerTest, OneLanguageIsLoadedOnceOffTheMainThreadAndShared)
{
    const QFuture<std::shared_ptr<const SpellChecker>> first = SpellChecker::shared(u"en"_s, systemPaths);
    const QFuture<std::shared_ptr<const SpellChecker>> second = SpellChecker::shared(u"en"_s, systemPaths);
    // result blocks until loading is done. Holding the pointer in this variable is what the later
    // "kept while held" expectation depends on.
    const std::shared_ptr<const SpellChecker> checker = first.result();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->dictionaryName(), u"en_US"_s);
    EXPECT_EQ(second.result(), checker);
    EXPECT_EQ(SpellChecker::shared(u"en"_s, systemPaths).result(), checker) << "kept while held";
    // Asks only that the pointer differs, so the test does not need a German dictionary to be
    // installed.
    EXPECT_NE(SpellChecker::shared(u"de"_s, systemPaths).result(), checker);
}
