/*
 * Checks both directions of the figure marker, from comment line to FigureSource and back, and the
 * placeholder for a figure without a picture in its three forms: plain text, HTML and a drawn
 * QPicture. The rows of each table are independent, and a row's name is streamed into the failure
 * message so that a failing row can be told from its neighbours. The drawn form is checked by its
 * size first and then by replaying it onto an image and sampling grey values.
 */
#include "manuscript/FigureSource.h"
#include "manuscript/FigurePlaceholder.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace lumivarka;

// Reading is strict: apart from white space around it, the line has to be the marker and nothing
// else, with a lower-case known language and at most one index. One wrong piece rejects the whole
// line instead of falling back to index 0.
TEST(FigureSourceTest, Markers)
{
    struct Case {
        const char* name;
        QString line;
        // nullopt means rejected, which is not the same as index 0: a marker without a number is
        // accepted and gets 0.
        std::optional<FigureSource> expected;
    };
    const QList<Case> cases{
        {"written form", u"<!-- lumivarka-figure: python -->"_s, FigureSource{u"python"_s, 0}},
        {"no spaces", u"<!--lumivarka-figure:r-->"_s, FigureSource{u"r"_s, 0}},
        {"several spaces", u"<!-- lumivarka-figure:   latex    2 -->"_s, FigureSource{u"latex"_s, 2}},
        {"explicit zero", u"<!-- lumivarka-figure: python 0 -->"_s, FigureSource{u"python"_s, 0}},
        {"plus zero", u"<!-- lumivarka-figure: python +0 -->"_s, FigureSource{u"python"_s, 0}},
        {"minus zero", u"<!-- lumivarka-figure: python -0 -->"_s, FigureSource{u"python"_s, 0}},
        {"line break around", u"\n <!-- lumivarka-figure: r 12 -->\r\n"_s, FigureSource{u"r"_s, 12}},
        {"capitalised language", u"<!-- lumivarka-figure: Python 1 -->"_s, std::nullopt},
        {"unknown language", u"<!-- lumivarka-figure: julia 1 -->"_s, std::nullopt},
        {"negative index", u"<!-- lumivarka-figure: python -1 -->"_s, std::nullopt},
        {"index not a number", u"<!-- lumivarka-figure: python x -->"_s, std::nullopt},
        {"index with a tab", u"<!-- lumivarka-figure: python 1\t2 -->"_s, std::nullopt},
        {"non-ASCII digit", u"<!-- lumivarka-figure: python \u0663 -->"_s, std::nullopt},
        {"index past 64 bits", u"<!-- lumivarka-figure: python 99999999999999999999 -->"_s, std::nullopt},
        {"three pieces", u"<!-- lumivarka-figure: python 1 2 -->"_s, std::nullopt},
        {"nothing after the colon", u"<!-- lumivarka-figure: -->"_s, std::nullopt},
        {"id marker", u"<!-- lumivarka-id: fig1 -->"_s, std::nullopt},
        {"text after the comment", u"<!-- lumivarka-figure: r --> x"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FigureSource::fromComment(c.line), c.expected) << c.name;

    // Index 0 is left out when writing, so "python 0" and "python +0" are accepted but come back
    // in the short form.
    EXPECT_EQ((FigureSource{u"python"_s, 0}).comment(), u"<!-- lumivarka-figure: python -->"_s);
    EXPECT_EQ((FigureSource{u"python"_s, 3}).comment(), u"<!-- lumivarka-figure: python 3 -->"_s);
    for (const QString& language : {u"python"_s, u"r"_s, u"latex"_s}) {
        // The last index needs more than 32 bits, so a detour through int on either way would lose
        // it. The shift itself relies on a 64-bit qsizetype.
        for (const qsizetype index : {qsizetype{0}, qsizetype{1}, qsizetype{7}, qsizetype{1} << 40}) {
            const FigureSource source{language, index};
            EXPECT_EQ(FigureSource::fromComment(source.comment()), source) << source.comment().toStdString();
        }
    }
}

TEST(FigureSourceTest, PlaceholderTextAndHTML)
{
    DocumentLabels german;
    german.language = DocumentLanguage::german;
    struct Case {
        const char* name;
        std::optional<QString> fileName;
        DocumentLabels labels;
        // Plain text keeps the file name as it is, "a<b>.png" included; escaping belongs to the
        // HTML form alone.
        QString text;
    };
    const QList<Case> cases{
        {"English without a file", std::nullopt, DocumentLabels::standard(), u"Figure to be inserted"_s},
        {"English with a file", u"plot.png"_s, DocumentLabels::standard(), u"Image not found: plot.png"_s},
        {"German without a file", std::nullopt, german, u"Abbildung folgt"_s},
        {"German with a file", u"a<b>.png"_s, german, u"Bild nicht gefunden: a<b>.png"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(figurePlaceholderText(c.fileName, c.labels), c.text) << c.name;

    const QString icon = u"<svg viewBox=\"0 0 24 24\" aria-hidden=\"true\"><rect x=\"3\" y=\"5\" width=\"18\" "
                         u"height=\"14\" rx=\"2\"/><circle cx=\"8.5\" cy=\"10\" r=\"1.5\"/><path d=\"M21 16l-5-5-9 "
                         u"8\"/></svg>"_s;
    // The raw name is escaped exactly once: the "&amp;" already in it becomes "&amp;amp;".
    // Apostrophes may stay because the attribute is delimited by double quotes.
    const QString escaped = u"Image not found: &lt;a&gt; &amp;amp; &quot;b&quot; 'c'.png"_s;
    // The escaped text is expected twice, as the label of the element and as its visible text,
    // while the icon is hidden from assistive technology.
    EXPECT_EQ(figurePlaceholderHTML(u"<a> &amp; \"b\" 'c'.png"_s, DocumentLabels::standard()),
        u"<div class=\"figure-placeholder\" role=\"img\" aria-label=\""_s + escaped + u"\">"_s + icon + u"<span>"_s
            + escaped + u"</span></div>"_s);
}

TEST(FigureSourceTest, PlaceholderPicture)
{
    struct Case {
        const char* name;
        qreal width;
        // The heights fit five eighths of the width, rounded: 300 gives 187.5 and so 188, 159.6
        // gives 99.75 and so 100. Widths of zero or less give an empty picture.
        QSize size;
    };
    const QList<Case> cases{
        {"300 wide", 300, {300, 188}},
        {"halves round away from zero", 2.5, {3, 2}},
        {"fraction of a point", 159.6, {160, 100}},
        {"zero", 0, {0, 0}},
        {"negative", -40, {0, 0}},
    };
    for (const Case& c : cases) {
        const QPicture picture = figurePlaceholderImage(std::nullopt, DocumentLabels::standard(), QFont(), c.width);
        EXPECT_EQ(picture.boundingRect().size(), c.size) << c.name;
    }

    // Replayed: the field is light grey, the icon's frame darker, the text in
    // between below the icon.
    const QPicture picture
        = figurePlaceholderImage(u"plot.png"_s, DocumentLabels::standard(), QFont(u"NoSuchFamily"_s), 300);
    QImage image(300, 188, QImage::Format_RGB32);
    // A new QImage has undefined contents. White, grey value 255, also keeps an unpainted spot
    // distinct from the field's 242.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    painter.end();
    // Two pixels in from the top left and bottom right corners, so the field is shown to span the
    // whole 300 by 188 area.
    EXPECT_EQ(qGray(image.pixel(2, 2)), 242);
    EXPECT_EQ(qGray(image.pixel(297, 185)), 242);
    // Counts what is drawn on the field: at 242 the field itself stays above the limit of 200.
    // Only a lower bound is checked, since the shapes of the letters depend on the font that
    // replaces the unknown family.
    int darker = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            darker += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    }
    EXPECT_GT(darker, 50);
}
