/*
 * Builds a label and one of two editors, and hides the difference behind value(), setValue() and
 * setReadOnly(). Exactly one of m_line and m_text is set by the constructor, and the other stays
 * null for the row's lifetime, which is what the null tests rely on. User edits leave through
 * valueEdited(), while values set by code stay silent. In the multiline case each text change also
 * refits the height.
 */
#include "formkit/LabeledFieldRow.h"

#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace lumivarka {

namespace {
constexpr int maximumLines = 4;

// Clears the editor's own background so that whatever is painted behind the row shows through.
void makeTransparent(QWidget* field)
{
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colours);
}
} // namespace

LabeledFieldRow::LabeledFieldRow(const QString& label, const QString& placeholder, Options options, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        FormMetrics::rowPaddingX, FormMetrics::rowPaddingY, FormMetrics::rowPaddingX, FormMetrics::rowPaddingY);
    layout->setSpacing(10);

    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    m_label->setFont(SystemFonts::systemFont(FormMetrics::bodyPointSize));
    QPalette secondary = m_label->palette();
    secondary.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    m_label->setPalette(secondary);
    // A minimum: a longer label widens its column rather than wrapping.
    m_label->setMinimumWidth(std::max(options.labelWidth, m_label->sizeHint().width()));
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);

    const QFont font = options.monospaced ? SystemFonts::monospacedSystemFont(FormMetrics::bodyPointSize)
                                          : SystemFonts::systemFont(FormMetrics::bodyPointSize);
    if (options.multiline) {
        m_text = new QPlainTextEdit(this);
        m_text->setFont(font);
        m_text->setPlaceholderText(placeholder);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next field instead of inserting a tab character.
        m_text->setTabChangesFocus(true);
        // fitLines() adds just 2 pixels to the text height, so the document's default margin would
        // not fit.
        m_text->document()->setDocumentMargin(0);
        makeTransparent(m_text);
        // textChanged also fires for setPlainText(), hence the flag; the height must be refitted
        // in both cases.
        connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
            fitLines();
            if (!m_settingValue)
                Q_EMIT valueEdited(m_text->toPlainText());
        });
        layout->addWidget(m_text, 1);
        fitLines();
    } else {
        m_line = new QLineEdit(this);
        m_line->setFont(font);
        m_line->setPlaceholderText(placeholder);
        m_line->setFrame(false);
        makeTransparent(m_line);
        // textEdited is not emitted by setText(), so the single-line field needs no flag.
        connect(m_line, &QLineEdit::textEdited, this, &LabeledFieldRow::valueEdited);
        layout->addWidget(m_line, 1);
    }
}

QWidget* LabeledFieldRow::field() const
{
    return m_line != nullptr ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_text);
}

QString LabeledFieldRow::value() const
{
    return m_line != nullptr ? m_line->text() : m_text->toPlainText();
}

void LabeledFieldRow::setValue(const QString& value)
{
    // Setting an equal value would still reset the cursor and undo history, so a caller that
    // echoes valueEdited() back does not disturb typing.
    if (value == this->value())
        return;
    m_settingValue = true;
    if (m_line != nullptr)
        m_line->setText(value);
    else
        m_text->setPlainText(value);
    m_settingValue = false;
}

// Each call appends another widget at the trailing end; an earlier one is not replaced.
void LabeledFieldRow::setTrailing(QWidget* trailing)
{
    trailing->setParent(this);
    static_cast<QHBoxLayout*>(layout())->addWidget(trailing, 0, Qt::AlignVCenter);
}

void LabeledFieldRow::setReadOnly(bool readOnly)
{
    if (m_line != nullptr)
        m_line->setReadOnly(readOnly);
    else
        m_text->setReadOnly(readOnly);
}

void LabeledFieldRow::fitLines()
{
    // Wrapped lines count, so the layout of the text decides the height.
    int lines = 0;
    // A block that has not been laid out may report zero lines, so each block counts as at least
    // one.
    for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, maximumLines);
    // With a line spacing of 16, three lines give 16 * 3 + 2 = 50; seven are clamped to four and
    // give 66, and the rest scrolls.
    const int height = QFontMetrics(m_text->font()).lineSpacing() * lines + 2;
    m_text->setFixedHeight(height);
}

} // namespace lumivarka
