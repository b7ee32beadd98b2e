#include "editor/SpellHighlighter.h"

#include "richtext/InlineStyle.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "theme/PlatformColors.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isProse(const QTextCharFormat& format)
{
    if (format.objectType() != QTextFormat::NoObject || isAttachmentFormat(format))
        return false;
    for (const int property : elementAttributeKeys()) {
        if (format.hasProperty(property))
            return false;
    }
    if (inlineStyle(format).contains(InlineStyle::code()))
        return false;
    return !format.isAnchor() && format.anchorHref().isEmpty();
}

// The block's prose, as offsets into its text.
std::vector<Span> proseSpans(const QTextBlock& block)
{
    std::vector<Span> spans;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!isProse(fragment.charFormat()))
            continue;
        const qsizetype start = fragment.position() - block.position();
        const qsizetype end = start + fragment.length();
        if (!spans.empty() && spans.back().end == start)
            spans.back().end = end;
        else
            spans.push_back(Span{start, end});
    }
    return spans;
}

bool isAddress(QStringView token)
{
    if (token.contains(u"://") || token.startsWith(u"www.", Qt::CaseInsensitive)
        || token.startsWith(u"mailto:", Qt::CaseInsensitive))
        return true;
    const qsizetype at = token.indexOf(u'@');
    return at > 0 && token.indexOf(u'.', at) > at + 1;
}

// The whitespace-separated tokens of the text that are URLs or e-mail
// addresses.
std::vector<Span> addressSpans(QStringView text)
{
    std::vector<Span> spans;
    qsizetype start = 0;
    while (start < text.size()) {
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        if (end > start && isAddress(text.sliced(start, end - start)))
            spans.push_back(Span{start, end});
        start = end;
    }
    return spans;
}

bool isWordToCheck(QStringView text, const Span& word)
{
    bool hasLetter = false;
    for (const QChar c : text.sliced(word.start, word.end - word.start)) {
        if (c.isDigit() || c == u'_')
            return false;
        hasLetter = hasLetter || c.isLetter();
    }
    if (!hasLetter)
        return false;
    // A citation key or mention typed out ("@smith"), a cross-reference
    // ("[#intro]").
    if (word.start >= 1 && text.at(word.start - 1) == u'@')
        return false;
    if (word.start >= 2 && text.at(word.start - 1) == u'#' && text.at(word.start - 2) == u'[')
        return false;
    return true;
}

} // namespace

SpellHighlighter::SpellHighlighter(QTextDocument* document, std::shared_ptr<const SpellChecker> checker)
    : QSyntaxHighlighter(document)
    , m_checker(std::move(checker))
{
}

void SpellHighlighter::setSpellChecker(std::shared_ptr<const SpellChecker> checker)
{
    m_checker = std::move(checker);
    rehighlight();
}

void SpellHighlighter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    rehighlight();
}

QTextCharFormat SpellHighlighter::misspeltFormat()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(PlatformColors::systemRedColor());
    return format;
}

void SpellHighlighter::highlightBlock(const QString& text)
{
    if (!m_enabled || !m_checker || !m_checker->isAvailable())
        return;
    const QTextCharFormat misspelt = misspeltFormat();
    for (const Span& prose : proseSpans(currentBlock())) {
        const QStringView part = QStringView(text).sliced(prose.start, prose.end - prose.start);
        const std::vector<Span> addresses = addressSpans(part);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, part.data(), part.size());
        qsizetype wordStart = -1;
        for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary()) {
            const QTextBoundaryFinder::BoundaryReasons reasons = finder.boundaryReasons();
            if ((reasons & QTextBoundaryFinder::EndOfItem) && wordStart >= 0) {
                const Span word{wordStart, position};
                wordStart = -1;
                const bool inAddress = std::any_of(addresses.cbegin(), addresses.cend(),
                    [&](const Span& address) { return word.start < address.end && address.start < word.end; });
                if (!inAddress && isWordToCheck(part, word)
                    && !m_checker->isCorrect(part.sliced(word.start, word.end - word.start)))
                    setFormat(
                        static_cast<int>(prose.start + word.start), static_cast<int>(word.end - word.start), misspelt);
            }
            if (reasons & QTextBoundaryFinder::StartOfItem)
                wordStart = position;
        }
    }
}

} // namespace lumivarka
