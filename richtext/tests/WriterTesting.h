/*
 * Puts styled texts together from hand-set attributes and turns a styled text back into one line
 * of plain characters, so that two texts can be compared by what they say. The format helpers fill
 * block or character formats, and TextBuilder appends runs that carry the current paragraph's
 * format. Its result can be taken as styled text, as a document or as Markdown. semanticText()
 * works on runs from any source and needs no builder.
 */
#pragma once

// Helpers of the writer's tests: styled texts built by hand, for what the
// reader never makes (typed text, attributes without attachments, presentation
// runs).

#include "RichTextTesting.h"
#include "richtext/InlineStyle.h"
#include "richtext/ListKind.h"

#include <QTextDocument>

#include <initializer_list>
#include <utility>

namespace lumivarka::richtexttest {

// The level is stored as given, without a range check; semanticText() shows level 2 as "h2".
inline QTextBlockFormat headingParagraph(qint64 level)
{
    QTextBlockFormat format;
    setAttribute(format, TextAttribute::paperHeadingLevel, level);
    return format;
}

// semanticText() reads the raw value back: 1 shows as "ul", any other value as "ol".
inline QTextBlockFormat listParagraph(ListKind kind)
{
    QTextBlockFormat format;
    setAttribute(format, TextAttribute::paperListKind, rawValue(kind));
    return format;
}

// semanticText() only asks whether the attribute is there, not what its value is.
inline QTextBlockFormat quoteParagraph()
{
    QTextBlockFormat format;
    setAttribute(format, TextAttribute::paperQuote, qint64{1});
    return format;
}

using AttributeValue = std::pair<TextAttribute, QVariant>;

// A character format with the given attributes (strings and 64-bit integers).
inline QTextCharFormat attributes(std::initializer_list<AttributeValue> values)
{
    QTextCharFormat format;
    for (const auto& [key, value] : values) {
        // Only a QString takes the string branch. Everything else goes through toLongLong(), which
        // gives 0 for a value that has no conversion to a number.
        if (value.metaType().id() == QMetaType::QString)
            setAttribute(format, key, value.toString());
        else
            setAttribute(format, key, value.toLongLong());
    }
    return format;
}

// Builds a styled text paragraph by paragraph.
class TextBuilder {
public:
    // The first paragraph's format has to come in here, because paragraph() ends a paragraph
    // before it starts one. Calling paragraph() on a new builder leaves an empty paragraph in
    // front.
    explicit TextBuilder(const QTextBlockFormat& first = {})
        : m_paragraph(first)
    {
    }

    // Ends the current paragraph and starts one with `format`.
    TextBuilder& paragraph(const QTextBlockFormat& format = {})
    {
        // The line break belongs to the paragraph it ends, so it is appended with the old format
        // before m_paragraph changes.
        m_text.append(u"\n", QTextCharFormat(), m_paragraph);
        m_paragraph = format;
        return *this;
    }
    TextBuilder& text(const QString& characters, InlineStyle style = {}, QTextCharFormat format = {})
    {
        // `format` is the builder's own copy, so adding the style leaves the caller's format as it
        // was.
        setInlineStyle(format, style);
        m_text.append(characters, format, m_paragraph);
        return *this;
    }
    // An element character that carries its data in attributes only.
    TextBuilder& element(const QTextCharFormat& format)
    {
        // One object replacement character stands for the whole element, so it takes up a single
        // position in the text.
        m_text.append(QString(QChar::ObjectReplacementCharacter), format, m_paragraph);
        return *this;
    }
    TextBuilder& attachment(std::shared_ptr<TextAttachment> attachment, const QTextCharFormat& format)
    {
        m_text.append(StyledText::attachmentCharacter(std::move(attachment), format, m_paragraph));
        return *this;
    }

    // The reference is valid as long as the builder lives, and it shows later additions too.
    const StyledText& styledText() const { return m_text; }
    std::unique_ptr<QTextDocument> document() const { return m_text.toDocument(); }
    // The temporary document lives until the end of the full expression, so the reference passed
    // to markdown() stays valid during the call.
    QString markdown() const { return MarkdownRichText::markdown(*document()); }

private:
    StyledText m_text;
    QTextBlockFormat m_paragraph;
};

// What a styled text says, as the manuscript carries it: runs of characters
// with their inline style, paragraphs with their kind, elements with their
// data; fonts, colours, numbers and attachments left out. Runs are joined
// where all of that agrees; paragraphs are marked "|" with their keys.
inline QString semanticText(const StyledText& text)
{
    using TA = TextAttribute;
    // The first attribute found decides, so the order of the tests matters for a format that
    // carries several. Missing strings leave an empty place between the colons, which keeps the
    // fields in position. An empty result means an ordinary character.
    const auto element = [](const QTextCharFormat& f) -> QString {
        const auto s = [&](TA key) { return stringAttribute(f, key).value_or(QString()); };
        if (hasAttribute(f, TA::paperAbstractContent))
            return u"abstract:"_s + s(TA::paperAbstractLanguage) + u':' + s(TA::paperAbstractContent);
        if (hasAttribute(f, TA::paperTableData))
            return u"table:"_s + s(TA::paperTableData) + u':' + s(TA::paperTableCaption) + u':'
                + s(TA::paperTableSource) + u':' + s(TA::paperElementID);
        if (hasAttribute(f, TA::paperCodeLanguage))
            return u"code:"_s + s(TA::paperCodeLanguage) + u':' + s(TA::paperCodeSource) + u':' + s(TA::paperCodeFile)
                + u':' + s(TA::paperElementID);
        // The number only chooses the word and is not shown itself: LaTeX "x" gives "equation:x"
        // with a number and "math:x" without.
        if (hasAttribute(f, TA::paperMathLatex))
            return (hasAttribute(f, TA::paperEquationNumber) ? u"equation:"_s : u"math:"_s) + s(TA::paperMathLatex);
        if (hasAttribute(f, TA::paperImagePath))
            return (hasAttribute(f, TA::paperFigureNumber) ? u"figure:"_s : u"picture:"_s) + s(TA::paperImagePath)
                + u':' + s(TA::paperImageAlt) + u':' + s(TA::paperFigureSource) + u':' + s(TA::paperElementID);
        if (hasAttribute(f, TA::paperReferenceID))
            return u"ref:"_s + s(TA::paperReferenceID);
        if (hasAttribute(f, TA::paperCitationKey))
            return u"cite:"_s + s(TA::paperCitationKey);
        if (hasAttribute(f, TA::paperValueExpression))
            return u"value:"_s + s(TA::paperValueLanguage) + u':' + s(TA::paperValueExpression) + u':'
                + s(TA::paperValueFormat);
        return {};
    };
    // A level 2 heading that is also a quote gives "h2,q"; a plain paragraph gives an empty
    // string.
    const auto paragraphKeys = [](const QTextBlockFormat& f) {
        QStringList keys;
        if (const auto level = intAttribute(f, TA::paperHeadingLevel))
            keys.append(u"h"_s + QString::number(*level));
        if (const auto kind = intAttribute(f, TA::paperListKind))
            keys.append(*kind == 1 ? u"ul"_s : u"ol"_s);
        if (hasAttribute(f, TA::paperQuote))
            keys.append(u"q"_s);
        return keys.join(u',');
    };
    // As an example, a level 1 heading "Hi" followed by a plain paragraph "x" ends up as {h1} "Hi"
    // |"x" with a space at the end.
    QString out;
    QString pending;
    QString pendingKeys;
    // Writes the collected characters with the keys they were collected under. With nothing
    // collected it writes nothing, so it can be called at every boundary.
    const auto flush = [&] {
        if (!pending.isEmpty())
            out += u'"' + pending + u'"' + pendingKeys + u' ';
        pending.clear();
    };
    // `position` is where the current run starts in the whole text; `paragraphStart` is the index
    // at which the current paragraph's first character is expected.
    qsizetype position = 0;
    qsizetype paragraphStart = 0;
    for (const StyledRun& run : text.runs()) {
        const QString characters = text.text().mid(position, run.length);
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const QChar c = characters[i];
            // Line breaks are handled before the paragraph keys, so an empty paragraph shows only
            // its "|" and never its kind.
            if (c == u'\n') {
                flush();
                out += u"|"_s;
                paragraphStart = position + i + 1;
                continue;
            }
            if (position + i == paragraphStart) {
                const QString keys = paragraphKeys(run.paragraph);
                if (!keys.isEmpty())
                    out += u'{' + keys + u"} "_s;
            }
            const QString data = element(run.format);
            if (!data.isEmpty()) {
                flush();
                out += u'[' + data + u"] "_s;
                continue;
            }
            const InlineStyle style = inlineStyle(run.format);
            const QString keys = style.isEmpty() ? QString() : u"{s"_s + QString::number(style.rawValue) + u'}';
            // The flush must come before pendingKeys changes, since it writes the old keys. Plain
            // "ab" followed by "c" with raw style 1 gives "ab" "c"{s1}, while neighbouring runs
            // with equal keys stay joined.
            if (keys != pendingKeys)
                flush();
            pendingKeys = keys;
            pending += c;
        }
        position += run.length;
    }
    // The last stretch of text has no boundary after it, so it would be lost without this call.
    flush();
    return out;
}

} // namespace lumivarka::richtexttest
