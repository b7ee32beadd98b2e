#pragma once

// Helpers of the editor tests: documents with block elements spelled as
// letters, and waiting on the event loop.

#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/InlineChip.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>

#include <chrono>
#include <memory>

namespace lumivarka::editortest {

using namespace Qt::StringLiterals;

// F figure, C code cell, T table, A abstract (block elements), c an inline
// chip; "\n" ends a paragraph; anything else is itself.
inline StyledText styledFromPattern(QStringView pattern)
{
    StyledText text;
    for (const QChar c : pattern) {
        std::shared_ptr<TextAttachment> attachment;
        switch (c.unicode()) {
        case u'F':
            attachment = std::make_shared<FigureTextAttachment>();
            break;
        case u'C':
            attachment = std::make_shared<CodeBlockTextAttachment>();
            break;
        case u'T':
            attachment = std::make_shared<TableTextAttachment>();
            break;
        case u'A':
            attachment = std::make_shared<AbstractTextAttachment>();
            break;
        case u'c':
            attachment = makeInlineChip(u"chip"_s, QFont(), InlineChipTone::accent, QFont());
            break;
        default:
            text.append(QString(c), QTextCharFormat());
            continue;
        }
        text.append(StyledText::attachmentCharacter(attachment, QTextCharFormat()));
    }
    return text;
}

inline std::unique_ptr<QTextDocument> documentFromPattern(QStringView pattern)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    styledFromPattern(pattern).writeInto(*document);
    return document;
}

// Runs the event loop for `duration`.
inline void spin(std::chrono::milliseconds duration)
{
    QTest::qWait(int(duration.count()));
}

} // namespace lumivarka::editortest
