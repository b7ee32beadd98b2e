/*
 * Sets a table cell with inline formulas as a small text document, in which each formula is one
 * object character. withFormulas cuts the cell into words and formulas, inserts them in order and
 * notes the widest piece on the way. The measuring and drawing methods share that one document and
 * change its text width, so each sets the width it needs first and relies on no earlier call.
 */
#include "richtext/TableCellText.h"

#include "manuscript/ProtectedSpans.h"
#include "mathtype/MathTypesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using Formula = std::shared_ptr<const mathtype::MathDisplay>;

constexpr int formulaObject = QTextFormat::UserObject + 1;
// Ties an object character to its entry in the list that CellFormulas holds.
constexpr int formulaIndex = QTextFormat::UserProperty + 1;

// The formulas of one cell's text, owned by that text. Like the body's inline
// formulas, each stands on the baseline and its descent hangs below it like a
// letter's.
class CellFormulas final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    CellFormulas(std::vector<Formula> formulas, QObject* parent)
        : QObject(parent)
        , m_formulas(std::move(formulas))
    {
    }

    // The part above the baseline: the layout stands objects on it.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const Formula formula = at(format);
        return formula ? QSizeF(formula->width(), std::max(formula->ascent(), 0.0)) : QSizeF();
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        if (const Formula formula = at(format))
            formula->draw(*painter, QPointF(rect.left(), rect.top() + std::max(formula->ascent(), 0.0)));
    }

private:
    Formula at(const QTextFormat& format) const
    {
        // An index outside the list gives null, which measures as an empty size and draws nothing.
        const int index = format.intProperty(formulaIndex);
        return index >= 0 && size_t(index) < m_formulas.size() ? m_formulas[size_t(index)] : nullptr;
    }

    std::vector<Formula> m_formulas;
};

// The printed pages are drawn at 72 dots per inch, a point a unit: laid out for
// this device, the cell measures what it will draw.
QPaintDevice* pointDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch is 72 / 0.0254, about 2835 dots per metre. Only the image's resolution
        // is used; nothing is painted on it.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

} // namespace

TableCellText::TableCellText(std::shared_ptr<QTextDocument> text, double widestPiece)
    : m_text(std::move(text))
    , m_widestPiece(widestPiece)
{
}

// Gives nullopt when the cell has no dollar sign or when none of its formulas typesets. Otherwise
// "see $x$ now" becomes the words "see ", one object character and the words " now".
std::optional<TableCellText> TableCellText::withFormulas(const QString& cell, const QFont& font, const QColor& color)
{
    if (!cell.contains(u'$'))
        return std::nullopt;
    // The body's reading of the dollars, so that a cell and a paragraph agree
    // on what is a formula.
    QString marked = internal::protectInlineMath(cell);
    // The loop below looks for single mark characters and takes the payload from open + 1, so
    // marks written as character references are turned into those characters first.
    marked.replace(u"&#xFFF9;"_s, QChar(internal::payloadOpen));
    marked.replace(u"&#xFFFA;"_s, QChar(internal::payloadClose));

    auto text = std::make_shared<QTextDocument>();
    // Set before any text goes in, so that the font's points are laid out as units of the page.
    text->documentLayout()->setPaintDevice(pointDevice());
    text->setDocumentMargin(0);
    text->setDefaultFont(font);
    QTextCursor cursor(text.get());
    QTextCharFormat words;
    // Without a colour of their own, the words would take the one in the paint context's palette
    // when drawn.
    words.setForeground(color);
    // The same device as the layout's, or the word widths would not match the lines.
    const QFontMetricsF metrics(font, pointDevice());
    double widest = 0;
    // Restores the protected spans before inserting and measuring, so the width is that of the
    // printed text. Of "total cost" only the wider word counts, since a line may break at the
    // blank.
    const auto addWords = [&](QStringView marks) {
        const QString restored = internal::restorePayloads(marks);
        cursor.insertText(restored, words);
        for (const QString& word : restored.split(u' ', Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    };

    std::vector<Formula> formulas;
    qsizetype at = 0;
    while (at < marked.size()) {
        const qsizetype open = marked.indexOf(QChar(internal::payloadOpen), at);
        const qsizetype close = open < 0 ? -1 : marked.indexOf(QChar(internal::payloadClose), open);
        // With no opening mark left, or one that is never closed, the rest goes in as words.
        if (close < 0) {
            addWords(QStringView(marked).mid(at));
            break;
        }
        addWords(QStringView(marked).mid(at, open - at));
        const QStringView payload = QStringView(marked).mid(open + 1, close - open - 1);
        // Stays null for a payload starting with "@" or "#" and for one that fails to typeset or
        // has no width; the mark is then restored as text, both its ends included.
        Formula formula;
        if (!payload.startsWith(u'@') && !payload.startsWith(u'#')) {
            const auto typeset = mathtype::MathTypesetter::shared().typeset(
                internal::decodePayload(payload), font.pointSizeF(), mathtype::MathStyle::Text, color);
            if (typeset && *typeset && (*typeset)->width() > 0)
                formula = *typeset;
        }
        if (formula) {
            QTextCharFormat object;
            object.setObjectType(formulaObject);
            // The size before push_back is the index this formula is about to get: 0 for the
            // first, 1 for the second.
            object.setProperty(formulaIndex, int(formulas.size()));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
            widest = std::max(widest, formula->width());
            formulas.push_back(std::move(formula));
        } else {
            // What does not typeset, and citations and references, print as written.
            addWords(QStringView(marked).mid(open, close - open + 1));
        }
        at = close + 1;
    }
    if (formulas.empty())
        return std::nullopt;
    // Registered once the list is complete, since the handler takes it over. The document is its
    // parent and deletes it.
    text->documentLayout()->registerHandler(formulaObject, new CellFormulas(std::move(formulas), text.get()));
    return TableCellText(std::move(text), widest);
}

// A width of -1 turns wrapping off, so this is the width of the longest unbroken line.
double TableCellText::naturalWidth() const
{
    m_text->setTextWidth(-1);
    return m_text->size().width();
}

// The widest single word or formula; in a narrower column that piece no longer fits on a line
// whole.
double TableCellText::widestPiece() const
{
    return m_widestPiece;
}

double TableCellText::height(double width) const
{
    m_text->setTextWidth(width);
    return m_text->size().height();
}

void TableCellText::draw(QPainter& painter, QPointF topLeft, double width) const
{
    // Set again because naturalWidth() may have left -1 here, or height() another column's width.
    m_text->setTextWidth(width);
    painter.save();
    painter.translate(topLeft);
    m_text->documentLayout()->draw(&painter, QAbstractTextDocumentLayout::PaintContext());
    painter.restore();
}

} // namespace lumivarka

#include "TableCellText.moc"
