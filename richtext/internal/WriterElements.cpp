#include "manuscript/AbstractSections.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/TableBlock.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/Writer.h"

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

namespace {

qsizetype longestRunOf(QStringView text, QChar c)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A fence that no line of the body can close: backticks, or tildes when the
// info string holds a backtick (which a backtick fence cannot carry).
QString fenceFor(QStringView body, QStringView info)
{
    const QChar character = info.contains(u'`') ? u'~' : u'`';
    return QString(std::max<qsizetype>(3, longestRunOf(body, character) + 1), character);
}

} // namespace

QString elementIDMarker(const QTextCharFormat& format)
{
    const std::optional<QString> id = stringAttribute(format, TextAttribute::paperElementID);
    if (!id)
        return {};
    return u"<!-- lumivarka-id: "_s + *id + u" -->\n"_s;
}

QString codeFenceInfo(const QString& language, const std::optional<QString>& file)
{
    if (!file || file->isEmpty())
        return language;
    QString name = *file;
    // A bare name runs to the next white space, so any white space or quote
    // needs the quoted form, in which a backslash makes the next character
    // literal.
    const bool quoted = std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'"' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
    });
    if (quoted) {
        name.replace(u'\\', u"\\\\"_s);
        name.replace(u'"', u"\\\""_s);
        name = u'"' + name + u'"';
    }
    // The reader sees the info string after the parser has decoded its
    // character references and then resolved its backslash escapes, so the
    // name is escaped for both, in the opposite order: backslashes doubled,
    // then "&" and the line breaks, which cannot stand on the fence line, as
    // character references.
    name.replace(u'\\', u"\\\\"_s);
    name.replace(u'&', u"&amp;"_s);
    name.replace(u'\n', u"&#10;"_s);
    name.replace(u'\r', u"&#13;"_s);
    return language + u" file="_s + name;
}

QString codeCellMarkdown(const QTextCharFormat& format, const TextAttachment* attachment)
{
    const auto* cell = dynamic_cast<const CodeBlockTextAttachment*>(attachment);
    const QString source
        = cell != nullptr ? cell->source : stringAttribute(format, TextAttribute::paperCodeSource).value_or(QString());
    // The cell is the truth of its language as of its source: the cell's
    // menu changes the cell, not the character's attributes.
    const QString language = cell != nullptr
        ? rawValue(cell->language)
        : stringAttribute(format, TextAttribute::paperCodeLanguage).value_or(QString());
    std::optional<QString> file;
    if (language != u"latex"_s) {
        if (cell != nullptr && cell->linkedFileName)
            file = cell->linkedFileName;
        else
            file = stringAttribute(format, TextAttribute::paperCodeFile);
    }
    const QString info = codeFenceInfo(language, file);
    const QString fence = fenceFor(source, info);
    return elementIDMarker(format) + fence + info + u'\n' + source + u'\n' + fence;
}

QString displayEquationMarkdown(const QTextCharFormat& format)
{
    const QString latex = stringAttribute(format, TextAttribute::paperMathLatex).value_or(QString());
    const QString caption = unicode::trimmingWhitespaceAndNewlines(
        stringAttribute(format, TextAttribute::paperMathCaption).value_or(QString()));
    QString body;
    if (!caption.isEmpty())
        body += u"% caption: "_s + caption + u'\n';
    body += latex;
    // Longer than any backtick run of the LaTeX, so no line of it closes the
    // fence early.
    const QString fence = fenceFor(body, u"math");
    return elementIDMarker(format) + fence + u"math\n"_s + body + u'\n' + fence;
}

QString figureMarkdown(const QTextCharFormat& format, const TextAttachment* attachment)
{
    QString out = elementIDMarker(format);
    const auto* figure = dynamic_cast<const FigureTextAttachment*>(attachment);
    if (figure != nullptr) {
        if (figure->source)
            out += figure->source->comment() + u'\n';
    } else if (const std::optional<QString> comment = stringAttribute(format, TextAttribute::paperFigureSource)) {
        out += *comment + u'\n';
    }
    const QString alt = figure != nullptr ? figure->figureAlt
                                          : stringAttribute(format, TextAttribute::paperImageAlt).value_or(QString());
    return out + imageMarkdown(alt, stringAttribute(format, TextAttribute::paperImagePath).value_or(QString()));
}

QString abstractMarkdown(const QTextCharFormat& format, const TextAttachment* attachment)
{
    QString languageRaw;
    QString content;
    if (const auto* abstract = dynamic_cast<const AbstractTextAttachment*>(attachment)) {
        languageRaw = abstract->languageRaw;
        content = abstract->contentMarkdown;
    } else {
        languageRaw = stringAttribute(format, TextAttribute::paperAbstractLanguage).value_or(QString());
        content = stringAttribute(format, TextAttribute::paperAbstractContent).value_or(QString());
    }
    const DocumentLanguage language
        = enumFromRawValue<DocumentLanguage>(languageRaw).value_or(DocumentLanguage::english);
    QString out = DocumentExporter::abstractMarker(language) + u"\n## "_s + exportLabels(language).abstract;
    const QString trimmed = unicode::trimmingWhitespaceAndNewlines(content);
    if (!trimmed.isEmpty())
        out += u"\n\n"_s + trimmed;
    return out;
}

QString blockElementMarkdown(const Piece& piece)
{
    if (piece.run == nullptr)
        return {};
    const QTextCharFormat& format = piece.run->format;
    const TextAttachment* attachment = piece.run->attachment.get();
    switch (piece.kind) {
    case PieceKind::abstract:
        return abstractMarkdown(format, attachment);
    case PieceKind::table:
        return tableMarkdown(format, piece.run->attachment);
    case PieceKind::codeCell:
        return codeCellMarkdown(format, attachment);
    case PieceKind::displayEquation:
        return displayEquationMarkdown(format);
    case PieceKind::figure:
        return figureMarkdown(format, attachment);
    default:
        return {};
    }
}

} // namespace lumivarka::internal
