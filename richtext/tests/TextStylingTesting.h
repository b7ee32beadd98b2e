#pragma once

// Helpers of the styling tests: a text read from Markdown to style, a short
// picture of its paragraphs, and the check that a styled text carries what
// the reader gives for the Markdown it should now read as.

#include "RichTextTesting.h"
#include "richtext/ListKind.h"
#include "richtext/TextStorage.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QTextBlock>
#include <QTextDocument>

namespace lumivarka::stylingtest {

// The whole text, as a selection.
inline TextRange everything(const QTextDocument& text)
{
    return TextRange{0, textLength(text)};
}

using namespace Qt::StringLiterals;

inline std::unique_ptr<QTextDocument> textOf(const QString& markdown, const PaperTheme& theme = PaperTheme::standard())
{
    return richtexttest::read(markdown, theme).document;
}

// One line per paragraph: its text (tabs as "\t") and its keys, "h2", "ul",
// "ol" and "q" for heading level 2, bullet and ordered items and quotes, and
// "start=N" for a list start on its first character.
inline QStringList paragraphs(const QTextDocument& document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        text.replace(QChar::ObjectReplacementCharacter, u"[obj]"_s);
        text.replace(u'\t', u"\\t"_s);
        QStringList keys;
        const QTextBlockFormat format = block.blockFormat();
        if (const auto level = intAttribute(format, TextAttribute::paperHeadingLevel))
            keys.append(u"h"_s + QString::number(*level));
        if (const auto kind = listKind(format))
            keys.append(*kind == ListKind::bullet ? u"ul"_s : u"ol"_s);
        if (hasAttribute(format, TextAttribute::paperQuote))
            keys.append(u"q"_s);
        if (block.length() > 1) {
            const AttributeSet first = attributesAt(document, block.position());
            if (const auto start = intAttribute(first.character, TextAttribute::paperListStart))
                keys.append(u"start="_s + QString::number(*start));
        }
        out.append(keys.isEmpty() ? text : text + u" {"_s + keys.join(u',') + u'}');
    }
    return out;
}

inline QString describeFormat(const QTextFormat& format)
{
    QStringList parts;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        QString key = u"0x"_s + QString::number(it.key(), 16);
        if (it.key() >= propertyID(TextAttribute::paperHeadingLevel)
            && it.key() <= propertyID(TextAttribute::paperMarginNote))
            key = name(static_cast<TextAttribute>(it.key()));
        const QVariant& value = it.value();
        const QString shown
            = value.metaType().id() == QMetaType::QBrush ? value.value<QBrush>().color().name() : value.toString();
        parts.append(key + u'=' + shown);
    }
    return parts.join(u", "_s);
}

// The document has the text, paragraphs and formats the reader makes of
// `markdown`: equal block formats, and equal character formats on every
// character but the line breaks (whose formats say nothing about the text).
// Attachments compare by their formats, whatever their ids.
inline ::testing::AssertionResult readsLike(
    const QTextDocument& document, const QString& markdown, const PaperTheme& theme = PaperTheme::standard())
{
    const auto expected = textOf(markdown, theme);
    if (document.toPlainText() != expected->toPlainText()) {
        return ::testing::AssertionFailure() << "text\n  is " << paragraphs(document).join(u" | "_s).toStdString()
                                             << "\n  expected " << paragraphs(*expected).join(u" | "_s).toStdString();
    }
    QTextBlock block = document.begin();
    QTextBlock wanted = expected->begin();
    for (; block.isValid() && wanted.isValid(); block = block.next(), wanted = wanted.next()) {
        if (!sameFormat(richtexttest::withoutReadSource(block.blockFormat()),
                richtexttest::withoutReadSource(wanted.blockFormat()))) {
            return ::testing::AssertionFailure() << "paragraph \"" << block.text().toStdString() << "\"\n  is "
                                                 << describeFormat(block.blockFormat()).toStdString() << "\n  expected "
                                                 << describeFormat(wanted.blockFormat()).toStdString();
        }
    }
    for (int position = 0; position < textLength(document); ++position) {
        if (isLineBreak(document, position))
            continue;
        QTextCharFormat is = attributesAt(document, position).character;
        QTextCharFormat should = attributesAt(*expected, position).character;
        is.clearProperty(attachmentIDProperty);
        should.clearProperty(attachmentIDProperty);
        if (!sameFormat(is, should)) {
            return ::testing::AssertionFailure()
                << "character " << position << " '" << QString(characterAt(document, position)).toStdString()
                << "'\n  is " << describeFormat(is).toStdString() << "\n  expected "
                << describeFormat(should).toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace lumivarka::stylingtest
