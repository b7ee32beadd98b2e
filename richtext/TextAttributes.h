#pragma once

// The custom attributes of the editor's styled text.
//
// Everything the manuscript says beyond plain characters (headings, lists,
// quotes, inline styles, citations, cross-references, figures, equations,
// code cells, live values, tables, abstracts) lives in the QTextDocument as
// user properties of its formats. Each key is QTextFormat::UserProperty + n;
// name() gives its name, the one every part of the system uses for it.
//
// Where a key lives:
//   - paragraph keys (paperHeadingLevel, paperListKind, paperQuote) are
//     properties of the QTextBlockFormat of the paragraph;
//   - every other key is a property of the QTextCharFormat of its characters:
//     run keys on runs of ordinary text, element keys on the one object
//     replacement character (U+FFFC) of a chip or block element, whose format
//     also names its attachment (TextAttachment.h).
//
// Types. "Int" values are stored as qint64 and "String" values as QString; a
// reader that finds a value of another type treats the key as absent (the
// typed readers below do that). paperPresentationOnly may hold any value;
// paperMarginNote holds a QTextDocumentFragment.

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextFormat>

#include <optional>

class QTextCharFormat;
class QTextDocument;

namespace lumivarka {

enum class TextAttribute {
    paperHeadingLevel = QTextFormat::UserProperty + 1,
    paperInlineStyle,
    paperCitationKey,
    paperCitationYearSuffix,
    paperListKind,
    paperListStart,
    paperQuote,
    paperAbstractLanguage,
    paperAbstractContent,
    paperPresentationOnly,
    paperImagePath,
    paperImageAlt,
    paperFigureNumber,
    paperFigureSource,
    paperMathLatex,
    paperEquationNumber,
    paperMathCaption,
    paperCodeLanguage,
    paperCodeSource,
    paperCodeFile,
    paperValueExpression,
    paperValueLanguage,
    paperValueFormat,
    paperTableData,
    paperTableSource,
    paperTableNumber,
    paperTableCaption,
    paperElementID,
    paperReferenceID,
    paperReferenceNumber,
    // Set by print renderers: a caption for the page margin next to the element.
    paperMarginNote,
    // On text the reader took over as it stood in the manuscript (Markdown
    // written elsewhere that the editor has no element for): the source it
    // was read from. The writer writes such text as it is, unescaped.
    paperMarkdownSource,
};

// The property that names a character's attachment (TextAttachment.h); it
// stands for the attachment in the key lists below.
constexpr int attachmentIDProperty = QTextFormat::UserProperty;

constexpr int propertyID(TextAttribute key)
{
    return static_cast<int>(key);
}

// The key's name, "paperHeadingLevel" and so on.
QString name(TextAttribute key);
std::optional<TextAttribute> textAttributeFromName(QStringView name);
// The 30 keys of the text, in the order above, without paperMarginNote and
// paperMarkdownSource.
const QList<TextAttribute>& textAttributeKeys();

enum class AttributeType { integer, string, any, fragment };
AttributeType attributeType(TextAttribute key);

// True for the keys stored on the block format.
bool isParagraphAttribute(TextAttribute key);

// Keys an attachment character carries when it is a block element: a figure,
// code cell, table or abstract on a paragraph of its own.
const QList<TextAttribute>& blockElementKeys();
// The 25 property ids that belong to one element character and must never
// spread to typed or inserted text, in this order: attachmentIDProperty, then
// paperCitationKey ... paperAbstractContent.
const QList<int>& elementAttributeKeys();

// Typed readers: nothing when the key is absent or holds another type.
std::optional<qint64> intAttribute(const QTextFormat& format, TextAttribute key);
std::optional<QString> stringAttribute(const QTextFormat& format, TextAttribute key);
bool hasAttribute(const QTextFormat& format, TextAttribute key);

void setAttribute(QTextFormat& format, TextAttribute key, qint64 value);
void setAttribute(QTextFormat& format, TextAttribute key, const QString& value);
void removeAttribute(QTextFormat& format, TextAttribute key);

// The format less every element attribute (and with it the attachment): what
// a character typed next to an element gets.
QTextCharFormat withoutElementAttributes(const QTextCharFormat& format);

// A paragraph key read "at a location": nothing for an empty document; the
// position is clamped to the document and the key read from the block there.
std::optional<qint64> paragraphIntAttribute(const QTextDocument& document, int position, TextAttribute key);

} // namespace lumivarka
