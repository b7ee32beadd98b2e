// Renders a fixed corpus of formulas to PNG for a person to look at (in the
// build folder: gallery/*.png and gallery/sheet.png) and compares every
// picture with its committed reference in fixtures/gallery, allowing small
// antialiasing differences. After an intended change of the layout, run the
// test with LUMIVARKA_UPDATE_MATH_GALLERY=1 to rewrite the references, and
// look at the new sheet before committing them.

#include "mathtype/MathTypesetter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

using namespace lumivarka::mathtype;

namespace {

// Each row of the corpus takes two paths through render(), which turns LaTeX into a grey picture
// on white, or a null image when typesetting fails. The parameterised test saves that picture,
// then either rewrites the committed reference or counts the differing pixels against it. The
// sheet test renders the whole corpus again and stacks the pictures in table order. The two tests
// share only the table and the output folder, so each can run alone.
struct Sample {
    const char* name;
    const char* latex;
    MathStyle style;
};

constexpr MathStyle D = MathStyle::Display;
constexpr MathStyle T = MathStyle::Text;

// A row's name is both its picture's file name and, with hyphens turned into underscores, its test
// name. It must therefore be unique and hold only letters, digits and hyphens. A new or renamed
// row fails until its reference has been written.
const Sample corpus[] = {
    {"01-scripts", "x^2 + y_i^2 = z_{ij}^{n+1} - a'_k", T},
    {"02-fractions", "\\frac{a+b}{c} = \\dfrac{1}{1+\\frac{1}{x}} \\ne \\tfrac12", D},
    {"03-binomial", "\\binom{n}{k} = \\frac{n!}{k!\\,(n-k)!}", D},
    {"04-radicals", "\\sqrt{2} + \\sqrt[3]{x^2+y^2} + \\sqrt{\\frac{a}{b}}", D},
    {"05-sum-limits", "\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}", D},
    {"06-sum-inline", "\\sum_{i=1}^{n} i \\prod_{k} a_k", T},
    {"07-integrals", "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2} \\quad \\oint_C f\\,dz \\iint_D", D},
    {"08-limits", "\\lim_{x\\to 0} \\frac{\\sin x}{x} = 1, \\quad \\max_{\\theta} \\log p(x \\mid \\theta)", D},
    {"09-delimiters",
        "\\left( \\frac{a}{b} \\right) \\left[ \\frac{\\frac{1}{2}}{3} \\right] \\left\\{ x \\,\\middle|\\, x > 0 "
        "\\right\\}",
        D},
    {"10-big", "\\Bigg( \\bigg[ \\Big\\{ \\big( x \\big) \\Big\\} \\bigg] \\Bigg) \\left\\langle \\psi \\right\\rangle",
        T},
    {"11-accents", "\\hat{a} \\bar{x} \\vec{v} \\tilde{n} \\dot{q} \\ddot{r} \\widehat{xyz} \\widetilde{abc}", D},
    {"12-bars-braces", "\\overline{z+w} \\underline{u} \\overbrace{a+\\cdots+a}^{n} \\underbrace{b+b}_{2}", D},
    {"13-pmatrix", "A = \\begin{pmatrix} a_{11} & a_{12} \\\\ a_{21} & a_{22} \\end{pmatrix}", D},
    {"14-matrices",
        "\\begin{bmatrix}1&0\\\\0&1\\end{bmatrix} \\begin{vmatrix}a&b\\\\c&d\\end{vmatrix} "
        "\\begin{matrix}x\\end{matrix}",
        D},
    {"15-cases", "|x| = \\begin{cases} x & \\text{if } x \\ge 0 \\\\ -x & \\text{otherwise} \\end{cases}", D},
    {"16-aligned", "\\begin{aligned} f(x) &= (x+1)^2 \\\\ &= x^2 + 2x + 1 \\end{aligned}", D},
    {"17-array", "\\begin{array}{c|cc} & 0 & 1 \\\\ \\hline 0 & a & b \\\\ 1 & c & d \\end{array}", D},
    {"18-alphabets",
        "\\mathbb{R}^n \\mathcal{L} \\mathfrak{g} \\mathbf{v} \\boldsymbol{\\beta} \\mathsf{T} \\mathtt{k} "
        "\\mathrm{d}x",
        T},
    {"19-greek",
        "\\alpha\\beta\\gamma\\delta\\epsilon\\varepsilon\\theta\\lambda\\mu\\pi\\sigma\\phi\\varphi\\omega "
        "\\Gamma\\Delta\\Sigma\\Omega",
        T},
    {"20-relations-arrows", "a \\le b \\ll c \\approx d \\equiv e \\subseteq F \\Rightarrow g \\mapsto h \\iff i", T},
    {"21-negations", "a \\not= b, \\; x \\notin A, \\; P \\not\\subset Q, \\; \\not\\models", T},
    {"22-operators", "\\sin^2\\theta + \\cos^2\\theta = 1, \\; \\operatorname{tr}(AB) = \\det C", T},
    {"23-text", "x_{\\text{max}} = 3 \\text{ for all } n", T},
    {"24-colour", "a + {\\color{red} b} + \\textcolor{blue}{c}", T},
    {"25-gathered-tag", "\\begin{gathered} E = mc^2 \\\\ p = mv \\end{gathered} \\tag{2}", D},
    {"26-gaussian", "f(x) = \\frac{1}{\\sigma\\sqrt{2\\pi}} \\exp\\left( -\\frac{(x-\\mu)^2}{2\\sigma^2} \\right)", D},
    {"27-bayes", "P(A \\mid B) = \\frac{P(B \\mid A)\\,P(A)}{P(B)}", T},
    {"28-nested-scripts", "e^{x^{2}} \\; 2^{2^{2^{2}}} \\; a_{i_{j_k}}", T},
    {"29-dots-spacing", "x_1, \\ldots, x_n \\quad a_1 + \\cdots + a_n \\qquad \\vdots \\; \\ddots", T},
    {"30-tall-brace", "\\left\\{ \\begin{matrix} 1\\\\2\\\\3\\\\4\\\\5\\\\6 \\end{matrix} \\right.", D},
    {"31-align-tags",
        "\\begin{align} a &= b + c \\tag{$\\ast$} \\\\ d &\\le e \\notag \\\\ \\mathcal{F}_t &\\iff x \\end{align}", D},
    {"32-lines-and-switches", "a + b = c \\scriptstyle x + y \\\\ \\big( \\Big( \\bigg( \\Bigg(", D},
    {"33-enclosures", "\\boxed{E = mc^2} \\; \\cancel{x} \\bcancel{y} \\xcancel{z} \\; \\colorbox{yellow}{note}", T},
    {"34-extensible-arrows", "A \\xrightarrow[\\text{below}]{f \\circ g} B \\xleftarrow{n} C \\xmapsto{} D", D},
    {"35-fractions-and-stacks",
        "{a \\over b} + {n \\choose k} + \\genfrac{[}{]}{0pt}{}{a}{b} + \\sum_{\\substack{i < n \\\\ j < m}} "
        "a_{ij} \\pmod{p}",
        D},
    {"36-matrices-compared",
        "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} = \\left( \\begin{matrix} a & b \\\\ c & d "
        "\\end{matrix} \\right) \\begin{smallmatrix} 1 & 0 \\\\ 0 & 1 \\end{smallmatrix} "
        "\\begin{dcases} \\frac{1}{2} & x \\\\ 0 & y \\end{dcases}",
        D},
    {"37-array-specs", "\\begin{array}{c:c@{\\,=\\,}l} a & b & c \\\\ \\hline 1 & 2 & 3 \\end{array}", D},
    {"38-sideset", "\\sideset{_a^b}{_c^d}\\sum_{n=1}^{N} x_n \\quad \\sideset{}{'}\\prod_{k} p_k", D},
    {"39-diagram", "\\begin{CD} A @>f>> B \\\\ @VgVV @VVhV \\\\ C @>>k> D \\\\ @| @AAA \\\\ C @= E \\end{CD}", D},
    {"40-other-scripts",
        "x_{\\text{макс}} = \\text{最大值 for } n \\in A \\subseteqq B \\precnapprox C \\dashrightarrow D", T},
};

// Every reference was compared at this size, so changing it calls for rewriting them all.
constexpr double pointSize = 16;

// Returns a null image when the typesetter gives none, so callers have to test for that before
// they compare pixels.
QImage render(const Sample& sample)
{
    auto image = MathTypesetter::shared().renderImage(
        QString::fromUtf8(sample.latex), pointSize, sample.style, Qt::black, 1.0, 2);
    if (!image)
        return {};
    // One grey byte per pixel is the layout that differingPixels() reads.
    QImage flat(image->size(), QImage::Format_Grayscale8);
    // A new QImage has undefined contents. The white fill also decides what shows wherever the
    // formula's picture is transparent.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), image->convertedTo(QImage::Format_ARGB32_Premultiplied).scaled(image->size()));
    // The painter works on flat itself, so it has to finish before the image is handed to the
    // caller.
    painter.end();
    return flat;
}

// Pixels that differ by more than antialiasing noise; a size change counts every pixel.
qsizetype differingPixels(const QImage& a, const QImage& b)
{
    // Returns the larger of the two areas. A 100×40 picture against a 100×42 reference gives 4200,
    // far above the 20 that 4000 pixels are allowed.
    if (a.size() != b.size())
        return std::max<qsizetype>(a.width() * a.height(), b.width() * b.height());
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading one byte per pixel is valid only for Grayscale8, so both pictures must already
        // be in that format.
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        // A step of exactly 64 grey levels still passes: 200 against 136 is not counted, 200
        // against 135 is.
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(int(ra[x]) - int(rb[x])) > 64)
                ++count;
    }
    return count;
}

class MathGallery : public ::testing::TestWithParam<Sample> { };

TEST_P(MathGallery, MatchesItsReferencePicture)
{
    const Sample& sample = GetParam();
    const QImage image = render(sample);
    // The streamed message is evaluated only on failure, so check() is not called for a formula
    // that rendered.
    ASSERT_FALSE(image.isNull())
        << sample.latex << ": "
        << MathTypesetter::shared().check(QString::fromUtf8(sample.latex))->text().toStdString();
    const QDir out(QStringLiteral(LUMIVARKA_MATH_GALLERY_DIR));
    // QImage::save() does not create folders, so the path has to exist first.
    QDir().mkpath(out.path());
    const QString fileName = QString::fromUtf8(sample.name) + QStringLiteral(".png");
    // Saved before the comparison, so a failing run leaves the new picture to hold against the
    // reference.
    ASSERT_TRUE(image.save(out.filePath(fileName)));

    const QString referencePath = QStringLiteral(LUMIVARKA_TEST_FIXTURES "/gallery/") + fileName;
    // Only the value 1 rewrites. An unset variable or one that is not a number reads as 0 and
    // leads on to the comparison.
    if (qEnvironmentVariableIntValue("LUMIVARKA_UPDATE_MATH_GALLERY") == 1) {
        QDir().mkpath(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/gallery"));
        ASSERT_TRUE(image.save(referencePath));
        // Skipping also leaves the test here, so a fresh reference is not compared with itself and
        // the run does not report a match.
        GTEST_SKIP() << "reference rewritten";
    }
    const QImage reference(referencePath);
    ASSERT_FALSE(reference.isNull()) << "no reference picture " << referencePath.toStdString();
    // The PNG may load in another pixel format, and the rows can be compared byte by byte only
    // after this conversion.
    const QImage expected = reference.convertToFormat(QImage::Format_Grayscale8);
    // Half a percent of the pixels may differ, but at least 4: a 200×50 picture allows 50, while a
    // 20×20 one would get 2 and is raised to 4.
    const qsizetype allowed = std::max<qsizetype>(4, image.width() * image.height() / 200);
    EXPECT_LE(differingPixels(image, expected), allowed)
        << sample.latex << " no longer looks like " << referencePath.toStdString() << " (now " << image.width() << "×"
        << image.height() << ", was " << expected.width() << "×" << expected.height() << ")";
}

// GoogleTest accepts only letters, digits and underscores in these names, so "01-scripts" becomes
// "01_scripts". The picture files keep the hyphen.
INSTANTIATE_TEST_SUITE_P(Corpus, MathGallery, ::testing::ValuesIn(corpus), [](const auto& row) {
    std::string name = row.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// One sheet with the whole corpus, for a person to look at; not compared.
TEST(MathGallerySheet, IsWrittenForAPerson)
{
    // The sheet's size must be known before it is created, so the pictures are rendered and
    // measured first and drawn in a second pass.
    std::vector<QImage> images;
    int width = 0;
    int height = 0;
    for (const Sample& sample : corpus) {
        // A formula that fails adds a null image of size zero, which leaves only its 8-pixel gap
        // on the sheet.
        images.push_back(render(sample));
        width = std::max(width, images.back().width());
        height += images.back().height() + 8;
    }
    // The extra 8 is the top margin. Pictures 30 and 50 high sum to 96 with their gaps, the sheet
    // is 104 high, and they are drawn at 8 and 46.
    QImage sheet(width + 16, height + 8, QImage::Format_Grayscale8);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 8;
    for (const QImage& image : images) {
        painter.drawImage(QPoint(8, y), image);
        y += image.height() + 8;
    }
    painter.end();
    // Repeated here because this test may run without the one above.
    QDir().mkpath(QStringLiteral(LUMIVARKA_MATH_GALLERY_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(LUMIVARKA_MATH_GALLERY_DIR "/sheet.png")));
}

} // namespace
