#pragma once

// Comparing two styled texts piece by piece, for the rich-text tests and the
// fuzz targets: what differs between two readings of one manuscript, less
// what every reading hands out afresh (attachment and ReadSource ids).
// Free of the test framework.

#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/PictureAttachment.h"
#include "richtext/ReadSource.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace lumivarka::richtexttest {

using namespace Qt::StringLiterals;

// A paragraph format less what it remembers of the Markdown it was read
// from (ReadSource), which differs from reading to reading.
inline QTextBlockFormat withoutReadSourceFormat(QTextBlockFormat format)
{
    readsource::clear(format);
    return format;
}

// A compact picture of the runs for failure messages:
// "text"{keys} per run, "|" between paragraphs.
inline QString describe(const StyledText& text)
{
    QString out;
    qsizetype position = 0;
    for (const StyledRun& run : text.runs()) {
        QString piece = text.text().mid(position, run.length);
        piece.replace(QChar::ObjectReplacementCharacter, u"<obj>"_s);
        piece.replace(u'\n', u"|"_s);
        out += u'"' + piece + u'"';
        QStringList keys;
        for (const TextAttribute key : textAttributeKeys()) {
            const QTextFormat& holder = isParagraphAttribute(key) ? static_cast<const QTextFormat&>(run.paragraph)
                                                                  : static_cast<const QTextFormat&>(run.format);
            if (holder.hasProperty(propertyID(key)))
                keys.append(name(key) + u'=' + holder.property(propertyID(key)).toString());
        }
        if (!keys.isEmpty())
            out += u'{' + keys.join(u", "_s) + u'}';
        out += u' ';
        position += run.length;
    }
    return out;
}

// What an attachment holds of the manuscript and of its look, as text.
inline QString describeAttachment(const TextAttachment* attachment)
{
    if (attachment == nullptr)
        return {};
    const auto optional = [](const std::optional<QString>& value) { return value ? u'"' + *value + u'"' : u"none"_s; };
    if (const auto* figure = dynamic_cast<const FigureTextAttachment*>(attachment)) {
        return u"figure(path=%1 alt=%2 number=%3 image=%4 label=%5 id=%6 source=%7)"_s.arg(figure->figurePath,
            figure->figureAlt, QString::number(figure->figureNumber), figure->figureImage ? u"yes"_s : u"no"_s,
            figure->referenceLabel, optional(figure->elementID),
            figure->source ? figure->source->comment() : u"none"_s);
    }
    if (const auto* code = dynamic_cast<const CodeBlockTextAttachment*>(attachment)) {
        return u"code(source=%1 language=%2 number=%3 label=%4 id=%5 file=%6)"_s.arg(code->source,
            rawValue(code->language), code->equationNumber ? QString::number(*code->equationNumber) : u"none"_s,
            code->equationLabel, optional(code->elementID), optional(code->linkedFileName));
    }
    if (const auto* table = dynamic_cast<const TableTextAttachment*>(attachment)) {
        QStringList rows;
        for (const QStringList& row : table->table.rows)
            rows.append(row.join(u'|'));
        return u"table(rows=%1 source=%2 number=%3 caption=%4 label=%5 id=%6)"_s.arg(rows.join(u" / "_s),
            table->source ? table->source->comment() : u"none"_s, QString::number(table->number), table->caption,
            table->referenceLabel, optional(table->elementID));
    }
    if (const auto* abstract = dynamic_cast<const AbstractTextAttachment*>(attachment))
        return u"abstract(%1: %2)"_s.arg(abstract->languageRaw, abstract->contentMarkdown);
    if (const auto* math = dynamic_cast<const MathTextAttachment*>(attachment))
        return u"math(%1 block=%2)"_s.arg(math->latex, math->isBlock ? u"yes"_s : u"no"_s);
    if (const auto* chip = dynamic_cast<const InlineChipAttachment*>(attachment))
        return u"chip(%1 tone=%2)"_s.arg(chip->label, QString::number(int(chip->tone)));
    if (const auto* picture = dynamic_cast<const PictureAttachment*>(attachment))
        return u"picture(%1x%2)"_s.arg(picture->bounds.width()).arg(picture->bounds.height());
    return u"attachment"_s;
}

// One stretch of a text that reads the same throughout: its characters, their
// format (the attachment's id, which differs from document to document, left
// out), the paragraph's format and the attachment's data. A paragraph break
// is a stretch of its own.
struct TextPiece {
    QString text;
    QTextCharFormat format;
    QTextBlockFormat paragraph;
    QString attachment;

    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

inline QTextBlockFormat withoutReadSource(const QTextBlockFormat& format)
{
    return withoutReadSourceFormat(format);
}

// The document as if every paragraph had been typed: what is written from
// it is the dialect's own form throughout.
inline void forgetReadSources(QTextDocument& document)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (readsource::idOf(block.blockFormat()) == 0)
            continue;
        cursor.setPosition(block.position());
        cursor.setBlockFormat(withoutReadSource(block.blockFormat()));
    }
}

inline QList<TextPiece> textPieces(const StyledText& text)
{
    QList<TextPiece> pieces;
    qsizetype position = 0;
    for (const StyledRun& original : text.runs()) {
        StyledRun run = original;
        run.paragraph = withoutReadSource(run.paragraph);
        QTextCharFormat format = run.format;
        format.clearProperty(attachmentIDProperty);
        format.clearProperty(QTextFormat::ObjectIndex);
        const QString characters = text.text().mid(position, run.length);
        position += run.length;
        if (characters == u"\n"_s) {
            // A paragraph break: the reader gives the break after an element
            // other fonts in different places; only what it says counts.
            QTextCharFormat keys;
            for (const TextAttribute key : textAttributeKeys()) {
                if (format.hasProperty(propertyID(key)))
                    keys.setProperty(propertyID(key), format.property(propertyID(key)));
            }
            pieces.append(TextPiece{characters, keys, run.paragraph, QString()});
            continue;
        }
        TextPiece piece{characters, format, run.paragraph, describeAttachment(run.attachment.get())};
        if (run.attachment == nullptr && !pieces.isEmpty() && pieces.constLast().attachment.isEmpty()
            && pieces.constLast().text != u"\n"_s && pieces.constLast().format == piece.format
            && pieces.constLast().paragraph == piece.paragraph) {
            pieces.last().text += piece.text;
            continue;
        }
        pieces.append(piece);
    }
    return pieces;
}

// The pieces less the breaks of empty paragraphs, which a written text
// cannot keep (an empty line of code text is one).
inline QList<TextPiece> withoutEmptyParagraphs(const QList<TextPiece>& pieces)
{
    QList<TextPiece> result;
    for (const TextPiece& piece : pieces) {
        if (piece.text == u"\n"_s && (result.isEmpty() || result.constLast().text == u"\n"_s))
            continue;
        result.append(piece);
    }
    // A final break after text ends an empty last paragraph; after a block
    // element it is the paragraph the reader always adds.
    if (result.size() >= 2 && result.constLast().text == u"\n"_s
        && !isBlockElementRun(result[result.size() - 2].format))
        result.removeLast();
    return result;
}

// The first difference between the two texts' characters, formats,
// paragraph formats and attachment data, with both texts described; none
// when they are the same.
inline std::optional<QString> attributedTextDifference(
    const StyledText& expected, const StyledText& actual, bool ignoringEmptyParagraphs = false)
{
    const QList<TextPiece> a
        = ignoringEmptyParagraphs ? withoutEmptyParagraphs(textPieces(expected)) : textPieces(expected);
    const QList<TextPiece> b = textPieces(actual);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size() && i < b.size() && a[i] == b[i])
            continue;
        QString what;
        if (i >= a.size() || i >= b.size())
            what = u"one text is longer"_s;
        else if (a[i].text != b[i].text)
            what = u"text \""_s + a[i].text + u"\" vs \""_s + b[i].text + u'"';
        else if (a[i].attachment != b[i].attachment)
            what = a[i].attachment + u" vs "_s + b[i].attachment;
        else if (!(a[i].format == b[i].format))
            what = u"character format of \""_s + a[i].text + u'"';
        else
            what = u"paragraph format of \""_s + a[i].text + u'"';
        return u"piece "_s + QString::number(i) + u": "_s + what + u"\nexpected "_s + describe(expected)
            + u"\nactual   "_s + describe(actual);
    }
    return std::nullopt;
}

// What the paragraphs of two readings remember of their source, less the
// ids each reading hands out afresh: the first run whose record differs;
// none when all are the same.
inline std::optional<QString> readSourceDifference(const StyledText& expected, const StyledText& actual)
{
    const auto records = [](const StyledText& text) {
        QList<ReadSource> result;
        for (const StyledRun& run : text.runs()) {
            ReadSource read = readsource::of(run.paragraph);
            const auto fromID = [](int id) { return id > 0 ? 1 : id; };
            read.id = fromID(read.id);
            read.predecessor = fromID(read.predecessor);
            read.tightList = fromID(read.tightList);
            result.append(read);
        }
        return result;
    };
    const QList<ReadSource> a = records(expected);
    const QList<ReadSource> b = records(actual);
    if (a.size() != b.size())
        return QString::number(a.size()) + u" runs vs "_s + QString::number(b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return u"run "_s + QString::number(i) + u" of \""_s + a[i].markdown + u"\": canonical length "_s
                + QString::number(a[i].canonicalLength) + u" vs "_s + QString::number(b[i].canonicalLength)
                + u", trailing \""_s + a[i].trailing + u"\" vs \""_s + b[i].trailing + u'"';
    }
    return std::nullopt;
}

} // namespace lumivarka::richtexttest
