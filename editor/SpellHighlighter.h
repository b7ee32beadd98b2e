#pragma once

// Continuous spell checking of the editor's text: misspelt words get the
// spell-check wavy underline.
//
// Only prose is checked. Left alone are attachment characters (chips and
// block elements), runs with an element attribute (citation keys,
// cross-references, math, values, code cells; TextAttributes.h), inline code
// runs, links (anchor formats), tokens that are URLs or e-mail addresses
// ("https://…", "www.…", "name@host.org"), words written right after "@" (a
// citation key or mention typed out) and words with digits or underscores.
//
// The underline is a highlighter format: it lives in the block layouts, never
// in the document's own formats, so it is not saved, copied or undone. Like
// every QSyntaxHighlighter, applying it re-lays out the block, which the
// document reports as contentsChange(position, n, n) over unchanged text.
//
// The highlighter is a child of its document. Main thread.

#include "editor/SpellChecker.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>

class QTextDocument;

namespace lumivarka {

class SpellHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // A null checker, or one without a dictionary, underlines nothing.
    SpellHighlighter(QTextDocument* document, std::shared_ptr<const SpellChecker> checker);

    // A new dictionary (the paper's language changed); checks the text again.
    void setSpellChecker(std::shared_ptr<const SpellChecker> checker);
    const std::shared_ptr<const SpellChecker>& spellChecker() const { return m_checker; }

    // Switching off removes every underline; switching on checks the text again.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The format laid over a misspelt word.
    static QTextCharFormat misspeltFormat();

protected:
    void highlightBlock(const QString& text) override;

private:
    std::shared_ptr<const SpellChecker> m_checker;
    bool m_enabled = true;
};

} // namespace lumivarka
