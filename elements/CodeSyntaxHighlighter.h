#pragma once

// CodeSyntaxHighlighter — colours a code cell's source for its language on
// the dark code card: keywords, strings, numbers and comments of Python and
// R; commands, comments, math shifts and braces of LaTeX. Line by line, with
// the one state that crosses lines (a Python triple-quoted string) kept in
// the block state. Main thread, like its document.

#include "model/ComputeLanguage.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace lumivarka {

class CodeSyntaxHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // The token classes, each with its colour on the code card.
    enum class Token { keyword, string, number, comment, command, math, builtin };

    CodeSyntaxHighlighter(QTextDocument* document, ComputeLanguage language);

    ComputeLanguage language() const { return m_language; }
    // Colours the whole text again when the language changes.
    void setLanguage(ComputeLanguage language);

    static QTextCharFormat format(Token token);

protected:
    void highlightBlock(const QString& text) override;

private:
    void highlightProgram(const QString& text);
    void highlightLatex(const QString& text);

    ComputeLanguage m_language;
};

} // namespace lumivarka
