/*
 * Follows a piece of a paper through the clipboard: a selection becomes Markdown plus image bytes,
 * that payload becomes JSON inside MIME data, and the receiving side decodes it and prepares the
 * paste. Media maps are keyed by bare file name, while the Markdown keeps its paths.
 * `preparePaste` gets the payload and the receiving paper's media and returns the Markdown to
 * insert, the images to add and the renames made. The caller has to merge the added images into
 * the paper's media before the pasted Markdown is read.
 */
#include "richtext/ClipboardPayload.h"
#include "RichTextTesting.h"
#include "richtext/FigureTextAttachment.h"
#include "testing/ImageTesting.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QMimeData>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;
using lumivarka::testing::pngBytes;

TEST(ClipboardPayloadTest, JsonFormAndItsDecoding)
{
    const PaperClipboardPayload payload{u"# T\n\n![a](media/a.png)"_s, {{u"a.png"_s, QByteArray("\x01\x02\x03")}}};
    const QJsonObject json = QJsonDocument::fromJson(payload.encoded()).object();
    // QJsonObject returns its keys sorted, so this also shows that no further member is written.
    EXPECT_EQ(json.keys(), (QStringList{u"markdown"_s, u"media"_s}));
    // Three bytes travel as four Base64 characters.
    EXPECT_EQ(json.value(u"media"_s).toObject().value(u"a.png"_s).toString(), u"AQID"_s);
    EXPECT_EQ(PaperClipboardPayload::decoded(payload.encoded()), payload);
    // Both members are written even when there is nothing to carry, which matters because decoding
    // refuses an object that lacks either.
    EXPECT_EQ(PaperClipboardPayload{}.toJson(), (QJsonObject{{u"markdown"_s, u""_s}, {u"media"_s, QJsonObject()}}));

    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // Decoding is all or nothing: one image that is not a Base64 string makes the whole payload
    // fail, while an unknown member does no harm.
    const QList<Case> cases{
        {"other members are ignored", R"({"markdown":"x","media":{},"extra":1})", true},
        {"no markdown", R"({"media":{}})", false},
        {"no media", R"({"markdown":"x"})", false},
        {"markdown of another type", R"({"markdown":5,"media":{}})", false},
        {"media of another type", R"({"markdown":"x","media":[]})", false},
        {"an image that is no Base64", R"({"markdown":"x","media":{"a.png":"%%%"}})", false},
        {"an image of another type", R"({"markdown":"x","media":{"a.png":3}})", false},
        {"an array", R"([1])", false},
        {"no JSON", "markdown", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperClipboardPayload::decoded(c.json).has_value(), c.decodes) << c.name;
}

// Copying takes the selection's Markdown and the bytes of each distinct image
// in it that the paper holds.
TEST(ClipboardPayloadTest, CopyingASelection)
{
    const QByteArray a("A");
    const QByteArray b("B");
    const Reading reading
        = read(u"Intro ![inline](media/a.png) text\n\n![Figure](pics/b.png)\n\n![Again](media/a.png)\n\n"
               "![Lost](media/gone.png)\n\nNo images here."_s);
    // The selection names its images as media/a.png and pics/b.png, yet the paper's map has
    // neither folder. One entry is not used in the text, and gone.png is used in the text but
    // absent here.
    const QMap<QString, QByteArray> paper{{u"a.png"_s, a}, {u"b.png"_s, b}, {u"unused.png"_s, QByteArray("U")}};
    const QTextDocument& document = *reading.document;
    const QString text = reading.plainText();

    const PaperClipboardPayload all = PaperClipboardPayload::fromSelection(document, 0, int(text.size()), paper);
    EXPECT_EQ(all.markdown, MarkdownRichText::markdown(document));
    // a.png occurs twice and gives one entry. gone.png gives none, though its reference stays in
    // the Markdown compared above.
    EXPECT_EQ(all.media, (QMap<QString, QByteArray>{{u"a.png"_s, a}, {u"b.png"_s, b}}));

    // The end of a selection is exclusive, so stopping at the first line feed takes the first
    // paragraph without its break.
    const int secondParagraph = int(text.indexOf(u'\n'));
    const PaperClipboardPayload first = PaperClipboardPayload::fromSelection(document, 0, secondParagraph, paper);
    EXPECT_EQ(first.markdown, u"Intro ![inline](media/a.png) text"_s);
    EXPECT_EQ(first.media, (QMap<QString, QByteArray>{{u"a.png"_s, a}}));

    const int last = int(text.lastIndexOf(u"No images"_s));
    const PaperClipboardPayload none = PaperClipboardPayload::fromSelection(document, last, int(text.size()), paper);
    EXPECT_EQ(none.markdown, u"No images here."_s);
    EXPECT_TRUE(none.media.isEmpty());
}

// Characters taken from within one paragraph are text: no list marker,
// heading or quote comes with them, so they paste as what was selected.
TEST(ClipboardPayloadTest, ASelectionWithinOneParagraphIsItsTextAlone)
{
    const Reading reading
        = read(u"1. one\n2. gamma *delta*\n\n## Head word\n\n- bullet item\n\n![Fig](media/f.png)\n\nplain"_s);
    const QTextDocument& document = *reading.document;
    const QString text = reading.plainText();
    // Finds the first occurrence, so a piece looked up here must not appear earlier in the sample.
    // List markers are part of the plain text, which is why "2." can be found.
    const auto at = [&text](const QString& piece) { return int(text.indexOf(piece)); };
    const int secondItem = at(u"2."_s);
    // An attachment stands in the text as one object replacement character, so the figure is the
    // range from `figure` to `figure + 1`.
    const int figure = at(QString(QChar::ObjectReplacementCharacter));
    struct Case {
        const char* name;
        int from;
        int to;
        QString markdown;
    };
    // Within one paragraph the marker is dropped even when it is selected: from the "." of "2." to
    // two characters into "gamma" gives "ga". Inline emphasis is kept. The figure and the range
    // across two items must instead equal what the Markdown writer gives for the same range.
    const QList<Case> cases{
        {"a word of a numbered item", at(u"gamma"_s), at(u"gamma"_s) + 5, u"gamma"_s},
        {"an item's text with its emphasis", at(u"gamma"_s), at(u"delta"_s) + 5, u"gamma *delta*"_s},
        {"a whole item, marker and all", secondItem, at(u"delta"_s) + 5, u"gamma *delta*"_s},
        {"part of the marker", secondItem + 1, at(u"gamma"_s) + 2, u"ga"_s},
        {"a word of a heading", at(u"word"_s), at(u"word"_s) + 4, u"word"_s},
        {"a bullet item's word", at(u"item"_s), at(u"item"_s) + 4, u"item"_s},
        {"a figure: still a figure", figure, figure + 1, MarkdownRichText::markdown(document, figure, figure + 1)},
        {"across two items: still items", at(u"one"_s), at(u"gamma"_s) + 5,
            MarkdownRichText::markdown(document, at(u"one"_s), at(u"gamma"_s) + 5)},
    };
    for (const Case& c : cases) {
        const PaperClipboardPayload payload = PaperClipboardPayload::fromSelection(document, c.from, c.to, {});
        EXPECT_EQ(payload.markdown, c.markdown) << c.name;
    }
}

TEST(ClipboardPayloadTest, MimeDataCarriesThePayloadAndPlainMarkdown)
{
    const PaperClipboardPayload payload{u"Some **text**"_s, {{u"a.png"_s, QByteArray("bytes")}}};
    const std::unique_ptr<QMimeData> data = fragmentMimeData(payload);
    EXPECT_TRUE(fragmentMimeType().endsWith(u"fragment"_s));
    EXPECT_TRUE(data->hasFormat(fragmentMimeType()));
    // The Markdown is also set as plain text, so a program that does not know the fragment type
    // can still paste it.
    EXPECT_EQ(data->text(), payload.markdown);
    EXPECT_EQ(fragmentFromMimeData(*data), payload);

    QMimeData plain;
    plain.setText(u"just text"_s);
    // Plain text alone is not taken for a fragment. The caller gets no value and has to handle the
    // text itself.
    EXPECT_EQ(fragmentFromMimeData(plain), std::nullopt);
    QMimeData broken;
    // The format is present but its markdown member is a number, so decoding fails and the result
    // is again no value.
    broken.setData(fragmentMimeType(), "{\"markdown\":1}");
    EXPECT_EQ(fragmentFromMimeData(broken), std::nullopt);
}

TEST(ClipboardPayloadTest, PastingAddsImagesUnderNamesOfTheirOwn)
{
    const QByteArray mine("mine");
    const QByteArray theirs("theirs");
    const QString markdown = u"See ![cap](media/a.png) and ![x](plot)"_s;
    struct Case {
        const char* name;
        QMap<QString, QByteArray> payloadMedia;
        QMap<QString, QByteArray> paper;
        QMap<QString, QByteArray> added;
        QMap<QString, QString> renamed;
    };
    // A name clash is settled by the bytes. Equal bytes reuse the paper's image and add nothing;
    // different bytes get a number before the extension, counted from 2, so with a.png, a-2.png
    // and a-3.png taken the image becomes a-4.png. Names with a parent path, a leading blank or a
    // colon, and a lone dot, are neither added nor renamed.
    const QList<Case> cases{
        {"a new name is added", {{u"a.png"_s, theirs}}, {}, {{u"a.png"_s, theirs}}, {}},
        {"the same picture is kept", {{u"a.png"_s, mine}}, {{u"a.png"_s, mine}}, {}, {}},
        {"another picture of the name comes in renamed", {{u"a.png"_s, theirs}}, {{u"a.png"_s, mine}},
            {{u"a-2.png"_s, theirs}}, {{u"a.png"_s, u"a-2.png"_s}}},
        {"the first free number", {{u"a.png"_s, theirs}},
            {{u"a.png"_s, mine}, {u"a-2.png"_s, mine}, {u"a-3.png"_s, mine}}, {{u"a-4.png"_s, theirs}},
            {{u"a.png"_s, u"a-4.png"_s}}},
        {"a name without extension", {{u"plot"_s, theirs}}, {{u"plot"_s, mine}}, {{u"plot-2"_s, theirs}},
            {{u"plot"_s, u"plot-2"_s}}},
        {"unsafe names are dropped",
            {{u"../x.png"_s, theirs}, {u" a.png"_s, theirs}, {u"a:b.png"_s, theirs}, {u"."_s, theirs}}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const FragmentPaste paste = preparePaste(PaperClipboardPayload{markdown, c.payloadMedia}, c.paper);
        EXPECT_EQ(paste.addedMedia, c.added) << c.name;
        EXPECT_EQ(paste.renamed, c.renamed) << c.name;
        // Without a rename the Markdown must come back unchanged. The rewritten form is checked
        // once, after the loop.
        if (c.renamed.isEmpty()) {
            EXPECT_EQ(paste.markdown, markdown) << c.name;
        }
    }
    const FragmentPaste renamed
        = preparePaste(PaperClipboardPayload{markdown, {{u"a.png"_s, theirs}, {u"plot"_s, theirs}}},
            {{u"a.png"_s, mine}, {u"plot"_s, mine}});
    // Renaming changes the file name and keeps the folder, so media/a.png becomes media/a-2.png,
    // while the bare path plot becomes plot-2.
    EXPECT_EQ(renamed.markdown, u"See ![cap](media/a-2.png) and ![x](plot-2)"_s);
}

// The fault this mends: a pasted figure whose name the paper used for another
// picture showed the paper's picture.
TEST(ClipboardPayloadTest, APastedFigureShowsItsOwnPicture)
{
    // The two pictures share name and color and differ in size, 10 by 10 against 40 by 20, so the
    // size tells which one the figure shows.
    const QMap<QString, QByteArray> paper{{u"plot.png"_s, pngBytes(QSize(10, 10), Qt::darkCyan)}};
    const PaperClipboardPayload payload{u"<!-- lumivarka-id: fig1 -->\n![Pasted](media/plot.png)"_s,
        {{u"plot.png"_s, pngBytes(QSize(40, 20), Qt::darkCyan)}}};
    const FragmentPaste paste = preparePaste(payload, paper);
    QMap<QString, QByteArray> media = paper;
    // Inserting a map overwrites equal keys. Had the paste kept the name plot.png, the paper's
    // picture would be replaced here, which the last check would notice.
    media.insert(paste.addedMedia);
    const Reading pasted = read(paste.markdown, PaperTheme::standard(), {}, media);
    const auto figures = pasted.attachmentsOf<FigureTextAttachment>();
    ASSERT_EQ(figures.size(), 1);
    // The checks below dereference the image, so a figure without one must end the test here.
    ASSERT_TRUE(figures[0]->figureImage.has_value());
    EXPECT_EQ(figures[0]->figureImage->size(), QSize(40, 20));
    EXPECT_EQ(figures[0]->figurePath, u"media/plot-2.png"_s);
    EXPECT_EQ(figures[0]->figureAlt, u"Pasted"_s);
    // The identifier in the marker comment above the image survives the paste, even though the
    // file was renamed.
    EXPECT_EQ(figures[0]->elementID, u"fig1"_s);
    // The paper's own picture is untouched.
    EXPECT_EQ(media.value(u"plot.png"_s), paper.value(u"plot.png"_s));
}
