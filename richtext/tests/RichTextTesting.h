#pragma once

// Helpers of the rich-text tests: reading a manuscript and looking at the
// result run by run.

#include "TextComparison.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/PictureAttachment.h"
#include "richtext/ReadSource.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace lumivarka::richtexttest {

using namespace Qt::StringLiterals;

struct Reading {
    std::unique_ptr<QTextDocument> document;
    StyledText text; // the document's runs

    QString plainText() const { return text.text(); }
    const QList<StyledRun>& runs() const { return text.runs(); }

    // The runs whose text is exactly `needle`.
    QList<StyledRun> runsWithText(const QString& needle) const
    {
        QList<StyledRun> found;
        qsizetype position = 0;
        for (const StyledRun& run : text.runs()) {
            if (text.text().mid(position, run.length) == needle)
                found.append(run);
            position += run.length;
        }
        return found;
    }
    // The attachment runs, in order.
    QList<StyledRun> attachments() const
    {
        QList<StyledRun> found;
        for (const StyledRun& run : text.runs()) {
            if (run.attachment != nullptr)
                found.append(run);
        }
        return found;
    }
    template <typename T>
    QList<std::shared_ptr<T>> attachmentsOf() const
    {
        QList<std::shared_ptr<T>> found;
        for (const StyledRun& run : text.runs()) {
            if (auto typed = std::dynamic_pointer_cast<T>(run.attachment))
                found.append(typed);
        }
        return found;
    }
    // The paragraphs' block formats.
    QList<QTextBlockFormat> blocks() const
    {
        QList<QTextBlockFormat> formats;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            formats.append(withoutReadSourceFormat(block.blockFormat()));
        return formats;
    }
    QStringList paragraphs() const { return document->toPlainText().split(u'\n'); }
};

inline Reading read(const QString& markdown, const PaperTheme& theme = PaperTheme::standard(),
    const QList<Reference>& references = {}, const QMap<QString, QByteArray>& media = {},
    const ComputeCache& cache = {}, const QList<Supplement>& supplements = {})
{
    Reading reading;
    reading.document = MarkdownRichText::attributedString(markdown, theme, references, media, cache, supplements);
    reading.text = StyledText::fromDocument(*reading.document);
    return reading;
}

inline PaperTheme printTheme()
{
    PaperTheme theme = PaperTheme::standard();
    theme.rendersInteractiveChrome = false;
    return theme;
}

inline QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// One case of a fixture file: the text between the line "<<< name >>>" and
// the next such line, without the line break before the next one.
inline QString fixtureCase(const QString& file, const QString& name)
{
    const QString text = fixture(file);
    const QString header = u"<<< "_s + name + u" >>>\n"_s;
    const qsizetype start = text.indexOf(header);
    if (start < 0)
        return u"<missing fixture case "_s + name + u'>';
    const qsizetype bodyStart = start + header.size();
    if (text.mid(bodyStart).startsWith(u"<<< "_s))
        return {};
    qsizetype end = text.indexOf(u"\n<<< "_s, bodyStart);
    if (end < 0)
        end = text.size();
    QString body = text.mid(bodyStart, end - bodyStart);
    if (body.endsWith(u'\n'))
        body.chop(1);
    return body;
}

// ---- Comparing styled texts (TextComparison.h) ----

// Success when the two texts have the same characters with the same formats,
// paragraph formats and attachment data; else the first difference.
inline ::testing::AssertionResult sameAttributedText(
    const StyledText& expected, const StyledText& actual, bool ignoringEmptyParagraphs = false)
{
    if (const std::optional<QString> difference = attributedTextDifference(expected, actual, ignoringEmptyParagraphs))
        return ::testing::AssertionFailure() << difference->toStdString();
    return ::testing::AssertionSuccess();
}

// Reading a manuscript, writing it and reading the result again.
struct RoundTrip {
    Reading first;
    QString written;
    Reading second;
    QString rewritten; // the second reading written
};

inline RoundTrip roundTrip(const QString& markdown, const PaperTheme& theme = PaperTheme::standard(),
    const QMap<QString, QByteArray>& media = {})
{
    RoundTrip trip;
    trip.first = read(markdown, theme, {}, media);
    // The dialect's own form, as if all of it had been typed: what is read
    // from a manuscript and left alone is written as it stood.
    forgetReadSources(*trip.first.document);
    trip.written = MarkdownRichText::markdown(*trip.first.document);
    trip.second = read(trip.written, theme, {}, media);
    forgetReadSources(*trip.second.document);
    trip.rewritten = MarkdownRichText::markdown(*trip.second.document);
    return trip;
}

// The manuscript that `text` is written as, and the styled text that reading
// it gives: for texts the reader never makes (typed text, edited elements).
struct WriteAndRead {
    QString written;
    Reading reading;
};

inline WriteAndRead writeAndRead(const StyledText& text, const PaperTheme& theme = PaperTheme::standard())
{
    WriteAndRead result;
    const std::unique_ptr<QTextDocument> document = text.toDocument();
    result.written = MarkdownRichText::markdown(*document);
    result.reading = read(result.written, theme);
    return result;
}

} // namespace lumivarka::richtexttest
