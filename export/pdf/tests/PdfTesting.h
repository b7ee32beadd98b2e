#pragma once

#include "export/pdf/PdfTextAttributes.h"
#include "richtext/TextAttributes.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <optional>

namespace lumivarka::pdf::testing {

struct Paragraph {
    QString text;
    std::optional<int> headingLevel;
};

// A styled text of plain paragraphs and headings, as the bridge makes them.
inline std::unique_ptr<QTextDocument> styledText(const QList<Paragraph>& paragraphs)
{
    auto text = std::make_unique<QTextDocument>();
    QTextCursor cursor(text.get());
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        QTextBlockFormat format;
        if (paragraphs[i].headingLevel)
            setAttribute(format, TextAttribute::paperHeadingLevel, *paragraphs[i].headingLevel);
        if (i == 0)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        cursor.insertText(paragraphs[i].text);
    }
    return text;
}

// The texts of the paragraphs that begin a new page.
inline QStringList pageBreaks(const QTextDocument& text)
{
    QStringList marked;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (isMarked(block.blockFormat(), paperPageBreakBefore))
            marked.append(block.text());
    }
    return marked;
}

} // namespace lumivarka::pdf::testing
