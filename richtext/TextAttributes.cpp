/*
 * Keeps the table of the text's custom keys, with the name and value type of each, and reads,
 * writes and clears them as user properties of Qt text formats. Lookups by key go through info(),
 * which turns the key's property number into a position in the table. The typed readers check the
 * stored type, so a value of another type reads as nothing, while hasAttribute() looks only at
 * presence. The key lists are built on first use and shared from then on.
 */
#include "richtext/TextAttributes.h"

#include <QHash>
#include <QMetaType>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The name is a view of a string literal, which lives as long as the program, so nothing is copied
// until name() is asked.
struct KeyInfo {
    TextAttribute key;
    QStringView name;
    AttributeType type;
};

// One entry per key, in the order of the enum: info() finds an entry by its position, so a key
// added in the middle of the enum needs its entry at the same place here. The array takes its size
// from the entries.
constexpr std::array keyTable{
    KeyInfo{TextAttribute::paperHeadingLevel, u"paperHeadingLevel", AttributeType::integer},
    KeyInfo{TextAttribute::paperInlineStyle, u"paperInlineStyle", AttributeType::integer},
    KeyInfo{TextAttribute::paperCitationKey, u"paperCitationKey", AttributeType::string},
    KeyInfo{TextAttribute::paperCitationYearSuffix, u"paperCitationYearSuffix", AttributeType::string},
    KeyInfo{TextAttribute::paperListKind, u"paperListKind", AttributeType::integer},
    KeyInfo{TextAttribute::paperListStart, u"paperListStart", AttributeType::integer},
    KeyInfo{TextAttribute::paperQuote, u"paperQuote", AttributeType::integer},
    KeyInfo{TextAttribute::paperAbstractLanguage, u"paperAbstractLanguage", AttributeType::string},
    KeyInfo{TextAttribute::paperAbstractContent, u"paperAbstractContent", AttributeType::string},
    KeyInfo{TextAttribute::paperPresentationOnly, u"paperPresentationOnly", AttributeType::any},
    KeyInfo{TextAttribute::paperImagePath, u"paperImagePath", AttributeType::string},
    KeyInfo{TextAttribute::paperImageAlt, u"paperImageAlt", AttributeType::string},
    KeyInfo{TextAttribute::paperFigureNumber, u"paperFigureNumber", AttributeType::integer},
    KeyInfo{TextAttribute::paperFigureSource, u"paperFigureSource", AttributeType::string},
    KeyInfo{TextAttribute::paperMathLatex, u"paperMathLatex", AttributeType::string},
    KeyInfo{TextAttribute::paperEquationNumber, u"paperEquationNumber", AttributeType::integer},
    KeyInfo{TextAttribute::paperMathCaption, u"paperMathCaption", AttributeType::string},
    KeyInfo{TextAttribute::paperCodeLanguage, u"paperCodeLanguage", AttributeType::string},
    KeyInfo{TextAttribute::paperCodeSource, u"paperCodeSource", AttributeType::string},
    KeyInfo{TextAttribute::paperCodeFile, u"paperCodeFile", AttributeType::string},
    KeyInfo{TextAttribute::paperValueExpression, u"paperValueExpression", AttributeType::string},
    KeyInfo{TextAttribute::paperValueLanguage, u"paperValueLanguage", AttributeType::string},
    KeyInfo{TextAttribute::paperValueFormat, u"paperValueFormat", AttributeType::string},
    KeyInfo{TextAttribute::paperTableData, u"paperTableData", AttributeType::string},
    KeyInfo{TextAttribute::paperTableSource, u"paperTableSource", AttributeType::string},
    KeyInfo{TextAttribute::paperTableNumber, u"paperTableNumber", AttributeType::integer},
    KeyInfo{TextAttribute::paperTableCaption, u"paperTableCaption", AttributeType::string},
    KeyInfo{TextAttribute::paperElementID, u"paperElementID", AttributeType::string},
    KeyInfo{TextAttribute::paperReferenceID, u"paperReferenceID", AttributeType::string},
    KeyInfo{TextAttribute::paperReferenceNumber, u"paperReferenceNumber", AttributeType::integer},
    KeyInfo{TextAttribute::paperMarginNote, u"paperMarginNote", AttributeType::fragment},
    KeyInfo{TextAttribute::paperMarkdownSource, u"paperMarkdownSource", AttributeType::string},
};

const KeyInfo& info(TextAttribute key)
{
    // The property numbers run on without gaps from paperHeadingLevel, which gives 0; paperQuote,
    // the seventh key, gives 6. at() throws for a key beyond the table rather than reading past
    // it.
    const auto index = static_cast<std::size_t>(propertyID(key) - propertyID(TextAttribute::paperHeadingLevel));
    return keyTable.at(index);
}

} // namespace

QString name(TextAttribute key)
{
    return info(key).name.toString();
}

// Names match exactly, case included, and an unknown one gives nothing. Unlike
// textAttributeKeys(), this also finds paperMarginNote and paperMarkdownSource.
std::optional<TextAttribute> textAttributeFromName(QStringView text)
{
    for (const KeyInfo& entry : keyTable) {
        if (entry.name == text)
            return entry.key;
    }
    return std::nullopt;
}

const QList<TextAttribute>& textAttributeKeys()
{
    // Built from the table, so a new key joins this list unless it is excluded below.
    static const QList<TextAttribute> keys = [] {
        QList<TextAttribute> list;
        for (const KeyInfo& entry : keyTable) {
            if (entry.key != TextAttribute::paperMarginNote && entry.key != TextAttribute::paperMarkdownSource)
                list.append(entry.key);
        }
        return list;
    }();
    return keys;
}

AttributeType attributeType(TextAttribute key)
{
    return info(key).type;
}

// paperListStart is not among them: it goes on the characters, although paperListKind goes on the
// paragraph.
bool isParagraphAttribute(TextAttribute key)
{
    return key == TextAttribute::paperHeadingLevel || key == TextAttribute::paperListKind
        || key == TextAttribute::paperQuote;
}

const QList<TextAttribute>& blockElementKeys()
{
    // The presence of one of these keys is what marks a block element; its value may be empty, as
    // paperTableData is for a table whose attachment holds the rows.
    static const QList<TextAttribute> keys{TextAttribute::paperImagePath, TextAttribute::paperCodeLanguage,
        TextAttribute::paperTableData, TextAttribute::paperAbstractContent};
    return keys;
}

// withoutElementAttributes() clears these and the object type and index. Run keys such as
// paperInlineStyle and paperCitationYearSuffix are not listed, so they stay on the format.
const QList<int>& elementAttributeKeys()
{
    static const QList<int> keys{
        attachmentIDProperty,
        propertyID(TextAttribute::paperCitationKey),
        propertyID(TextAttribute::paperImagePath),
        propertyID(TextAttribute::paperImageAlt),
        propertyID(TextAttribute::paperFigureNumber),
        propertyID(TextAttribute::paperFigureSource),
        propertyID(TextAttribute::paperMathLatex),
        propertyID(TextAttribute::paperEquationNumber),
        propertyID(TextAttribute::paperMathCaption),
        propertyID(TextAttribute::paperCodeLanguage),
        propertyID(TextAttribute::paperCodeSource),
        propertyID(TextAttribute::paperCodeFile),
        propertyID(TextAttribute::paperValueExpression),
        propertyID(TextAttribute::paperValueLanguage),
        propertyID(TextAttribute::paperValueFormat),
        propertyID(TextAttribute::paperTableData),
        propertyID(TextAttribute::paperTableSource),
        propertyID(TextAttribute::paperTableNumber),
        propertyID(TextAttribute::paperTableCaption),
        propertyID(TextAttribute::paperElementID),
        propertyID(TextAttribute::paperReferenceID),
        propertyID(TextAttribute::paperReferenceNumber),
        propertyID(TextAttribute::paperPresentationOnly),
        propertyID(TextAttribute::paperAbstractLanguage),
        propertyID(TextAttribute::paperAbstractContent),
    };
    return keys;
}

std::optional<qint64> intAttribute(const QTextFormat& format, TextAttribute key)
{
    const QVariant value = format.property(propertyID(key));
    // An absent property is an invalid variant and falls to the default case, as do texts,
    // booleans and floating-point numbers. A plain int is accepted too and widened.
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Int:
        return value.toInt();
    default:
        return std::nullopt;
    }
}

std::optional<QString> stringAttribute(const QTextFormat& format, TextAttribute key)
{
    const QVariant value = format.property(propertyID(key));
    // No conversion is tried: a number under a string key gives nothing, while a stored empty text
    // gives an empty string.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool hasAttribute(const QTextFormat& format, TextAttribute key)
{
    return format.hasProperty(propertyID(key));
}

void setAttribute(QTextFormat& format, TextAttribute key, qint64 value)
{
    format.setProperty(propertyID(key), QVariant::fromValue<qint64>(value));
}

void setAttribute(QTextFormat& format, TextAttribute key, const QString& value)
{
    // An empty text is still a valid value: the property is set and hasAttribute() is true. To
    // make the key absent, call removeAttribute().
    format.setProperty(propertyID(key), value);
}

void removeAttribute(QTextFormat& format, TextAttribute key)
{
    format.clearProperty(propertyID(key));
}

QTextCharFormat withoutElementAttributes(const QTextCharFormat& format)
{
    // Asks before clearing: clearing detaches the format even when there is
    // nothing to clear, and most formats have no element attribute.
    QTextCharFormat result = format;
    for (const int property : elementAttributeKeys()) {
        if (result.hasProperty(property))
            result.clearProperty(property);
    }
    // Without its object type the format no longer counts as an attachment's in attachmentKind().
    for (const int property : {int(QTextFormat::ObjectType), int(QTextFormat::ObjectIndex)}) {
        if (result.hasProperty(property))
            result.clearProperty(property);
    }
    return result;
}

std::optional<qint64> paragraphIntAttribute(const QTextDocument& document, int position, TextAttribute key)
{
    const int length = document.characterCount() - 1; // without the final paragraph separator
    if (length <= 0)
        return std::nullopt;
    // The highest position used is that of the last character, so a position at the very end reads
    // the block holding it: in "ab", position 2 is read as 1.
    const QTextBlock block = document.findBlock(std::clamp(position, 0, length - 1));
    return intAttribute(block.blockFormat(), key);
}

} // namespace lumivarka
