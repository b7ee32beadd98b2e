#include "editor/WritingDirection.h"

#include "richtext/TextStorage.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace lumivarka {

namespace {

bool asksRightToLeft(char32_t character)
{
    switch (QChar::direction(character)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
        return true;
    default:
        return false;
    }
}

} // namespace

WritingDirection::WritingDirection(QTextDocument* document)
    : QObject(document)
    , m_document(document)
{
    connect(document, &QTextDocument::contentsChange, this, &WritingDirection::contentsChanged);
    setFixed(!containsRightToLeft(*document, 0, document->characterCount()));
}

bool WritingDirection::containsRightToLeft(const QTextDocument& document, int from, int length)
{
    // Below the first right-to-left character (Hebrew's block in today's
    // tables) a code unit needs no look-up: almost every character of a
    // left-to-right paper is answered by one comparison.
    static const char32_t firstRightToLeft = [] {
        char32_t character = 0;
        while (character <= QChar::LastValidCodePoint && !asksRightToLeft(character))
            ++character;
        return character;
    }();
    const int end = std::min(from + length, document.characterCount());
    from = std::max(from, 0);
    if (from >= end)
        return false;
    // Fragment by fragment: a whole paper is read without copying it.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < end; block = block.next()) {
        for (const auto& [fragment, start] : fragmentsIn(block, from, end)) {
            const QString text = fragment.text();
            const int first = std::max(from - start, 0);
            const int last = std::min(end - start, int(text.size()));
            const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
            for (int i = first; i < last; ++i) {
                char32_t character = units[i];
                if (character < firstRightToLeft)
                    continue;
                if (QChar::isHighSurrogate(character) && i + 1 < last && QChar::isLowSurrogate(units[i + 1]))
                    character = QChar::surrogateToUcs4(char16_t(character), units[++i]);
                if (asksRightToLeft(character))
                    return true;
            }
        }
    }
    return false;
}

void WritingDirection::contentsChanged(int from, int removed, int added)
{
    Q_UNUSED(removed);
    if (m_fixed) {
        if (containsRightToLeft(*m_document, from, added))
            setFixed(false);
        return;
    }
    // A whole new text: it may be left-to-right throughout again.
    if (from == 0 && added >= m_document->characterCount() - 1)
        setFixed(!containsRightToLeft(*m_document, 0, added));
}

void WritingDirection::setFixed(bool fixed)
{
    m_fixed = fixed;
    QTextOption option = m_document->defaultTextOption();
    const Qt::LayoutDirection direction = fixed ? Qt::LeftToRight : Qt::LayoutDirectionAuto;
    if (option.textDirection() == direction)
        return;
    // Setting the option lays the whole text out again, in steps.
    option.setTextDirection(direction);
    m_document->setDefaultTextOption(option);
}

} // namespace lumivarka
