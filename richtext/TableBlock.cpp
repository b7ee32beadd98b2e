#include "richtext/TableBlock.h"

#include "manuscript/ProtectedSpans.h"
#include "markdown/QtText.h"
#include "markdown/Walker.h"
#include "model/TableMarkers.h"
#include "platform/Unicode.h"
#include "richtext/TableChip.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QLoggingCategory>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcTables, "lumivarka.richtext")

using markdown::Node;
using markdown::NodeKind;

QString cellText(Node cell)
{
    QString text;
    markdown::Walker walker(cell);
    while (const std::optional<markdown::WalkEvent> event = walker.next()) {
        if (!event->entering)
            continue;
        const Node node = event->node;
        switch (node.kind()) {
        case NodeKind::text:
            text += markdown::toQString(node.literal());
            break;
        case NodeKind::htmlInline: {
            // A line break written as HTML is a blank, as a line break in a
            // cell is written; other tags stay as they stand.
            const QString html = markdown::toQString(node.literal());
            static const QRegularExpression lineBreak(u"^<br\\s*/?>$"_s, QRegularExpression::CaseInsensitiveOption);
            text += lineBreak.match(html).hasMatch() ? u" "_s : html;
            break;
        }
        case NodeKind::code:
            // The code alone: the backticks are markup, which a cell keeps
            // none of.
            text += markdown::toQString(node.literal());
            break;
        case NodeKind::softBreak:
            text += u' ';
            break;
        case NodeKind::lineBreak:
            text += u'\n';
            break;
        default:
            break;
        }
    }
    // The writer trims every cell; a cell read with blanks at its ends (a
    // line break or a code span there) would not read back the same.
    return internal::restorePayloads(unicode::trimmingSpacesAndTabs(text));
}

} // namespace

QList<QStringList> tableRows(markdown::Node table)
{
    QList<QStringList> rows;
    for (const Node row : table.children()) {
        if (row.kind() != NodeKind::tableRow)
            continue;
        QStringList cells;
        for (const Node cell : row.children())
            cells.append(cellText(cell));
        rows.append(cells);
    }
    return rows;
}

bool isTableVariableName(QStringView variable, ComputeLanguage language)
{
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (variable.isEmpty() || language == ComputeLanguage::latex)
        return false;
    const bool r = language == ComputeLanguage::r;
    const QChar first = variable.front();
    if (!(isLetter(first) || first == u'_' || (r && first == u'.')))
        return false;
    for (const QChar c : variable.mid(1)) {
        if (!(isLetter(c) || isDigit(c) || c == u'_' || (r && c == u'.')))
            return false;
    }
    return true;
}

StyledText tableBlock(markdown::Node table, qint64 number, const std::optional<TableSource>& givenSource,
    const std::optional<QString>& caption, const std::optional<QString>& elementID, const PaperTheme& theme)
{
    std::optional<TableSource> source = givenSource;
    if (source.has_value()) {
        // A LaTeX binding never runs, but its name is held to Python's rule so
        // that no marker carries anything but a name.
        const ComputeLanguage language = source->languageRaw == u"r" ? ComputeLanguage::r : ComputeLanguage::python;
        if (!isTableVariableName(source->variable, language)) {
            qCWarning(lcTables).noquote() << "Ignoring the table binding" << source->languageRaw
                                          << "with a variable that is not a plain name:" << source->variable.left(80);
            source.reset();
        }
    }
    QList<QStringList> rows = tableRows(table);
    if (rows.isEmpty())
        rows = PaperTable::defaultRows();
    const PaperTable normalised{PaperTable::normalizedRows(rows)};

    if (!theme.rendersInteractiveChrome)
        return makeTableChip(normalised.rows, source, number, caption.value_or(QString()), elementID, theme);

    auto attachment = std::make_shared<TableTextAttachment>();
    attachment->table = normalised;
    attachment->wantsInitialFocus = false;
    attachment->source = source;
    attachment->number = number;
    attachment->caption = caption.value_or(QString());
    attachment->referenceLabel = theme.labels.inTextName(ReferenceKind::table);
    attachment->captionStyle = theme.labels.presentation.tableCaption;
    attachment->elementID = elementID;

    QTextCharFormat format;
    format.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    setTableAttributes(format, normalised.rows, source, number, caption.value_or(QString()), elementID);
    return StyledText::attachmentCharacter(std::move(attachment), format, tableParagraphFormat());
}

QTextBlockFormat tableParagraphFormat()
{
    ParagraphStyle style = PaperTheme::centeredTitleParagraphStyle();
    style.paragraphSpacing = 0;
    return style.toBlockFormat();
}

QString tableMarkerLines(
    const std::optional<QString>& elementID, const QString& caption, const std::optional<QString>& sourceMarkerLine)
{
    QString lines;
    if (elementID && !elementID->isEmpty())
        lines += u"<!-- lumivarka-id: "_s + *elementID + u" -->\n"_s;
    const QString trimmedCaption = unicode::trimmingWhitespaceAndNewlines(caption);
    if (!trimmedCaption.isEmpty())
        lines += captionMarker(trimmedCaption) + u'\n';
    if (sourceMarkerLine)
        lines += *sourceMarkerLine + u'\n';
    return lines;
}

QString tableMarkdown(const QTextCharFormat& format, const std::shared_ptr<TextAttachment>& attachment)
{
    if (const auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment)) {
        const std::optional<QString> sourceLine
            = table->source ? std::optional<QString>(table->source->comment()) : std::nullopt;
        // The table is written after its markers in the one text: a
        // captured frame's Markdown runs to megabytes. The writer puts what
        // goes before a block (the blank line after the one before it) in
        // front of it: room kept there spares copying the megabytes.
        constexpr qsizetype roomBefore = 8;
        QString markdown(roomBefore, u' ');
        markdown += tableMarkerLines(table->elementID, table->caption, sourceLine);
        table->table.appendMarkdown(markdown);
        markdown.remove(0, roomBefore);
        return markdown;
    }
    const std::optional<QString> payload = stringAttribute(format, TextAttribute::paperTableData);
    if (!payload)
        return {};
    QString markdown = tableMarkerLines(stringAttribute(format, TextAttribute::paperElementID),
        stringAttribute(format, TextAttribute::paperTableCaption).value_or(QString()),
        stringAttribute(format, TextAttribute::paperTableSource));
    PaperTable::fromPayload(*payload).appendMarkdown(markdown);
    return markdown;
}

} // namespace lumivarka
