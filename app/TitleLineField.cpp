#include "app/TitleLineField.h"

#include "formkit/BareTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>

#include <cmath>
#include <memory>

namespace lumivarka {

TitleLineField::TitleLineField(QWidget* parent)
    : QTextEdit(parent)
{
    makeBareTextField(*this);
    // The text starts where the line it replaces starts.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QString TitleLineField::text() const
{
    // toPlainText() would turn no-break spaces into plain ones.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void TitleLineField::setText(const QString& text)
{
    setPlainText(text);
}

int TitleLineField::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const std::unique_ptr<QTextDocument> measured(document()->clone());
    measured->setDocumentMargin(0);
    measured->setDefaultFont(font());
    measured->setTextWidth(std::max(width - frame, 1));
    // An empty field still holds its placeholder's line.
    const double lines = std::max(measured->size().height(), fontMetrics().lineSpacing() * 1.0);
    return int(std::ceil(lines)) + frame;
}

QSize TitleLineField::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : QTextEdit::sizeHint().width();
    return {QTextEdit::sizeHint().width(), heightForWidth(width)};
}

QSize TitleLineField::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

void TitleLineField::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Wrapping changed with the width: the height follows.
    updateGeometry();
    // Never left scrolled by a moment at a smaller height.
    verticalScrollBar()->setValue(0);
}

void TitleLineField::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

} // namespace lumivarka
