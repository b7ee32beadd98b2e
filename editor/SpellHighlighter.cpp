#include "editor/SpellHighlighter.h"

#include "editor/LayoutPause.h"

#include "platform/LongWork.h"

#include "richtext/InlineStyle.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"
#include "theme/PlatformColors.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {

using WordSpan = SpellHighlighter::Span;

namespace {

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

// The stretches of prose in `within` (offsets into the block; the whole
// block when not given), neighbouring prose fragments joined.
std::vector<WordSpan> proseSpans(const QTextBlock& block, std::optional<WordSpan> within)
{
    std::vector<WordSpan> spans;
    const int blockStart = block.position();
    const int from = within ? blockStart + int(within->start) : blockStart;
    const int to = within ? blockStart + int(within->end) : blockStart + block.length();
    for (const auto& [fragment, position] : fragmentsIn(block, from, to)) {
        if (!isProse(fragment.charFormat()))
            continue;
        const qsizetype start = position - blockStart;
        const qsizetype end = start + fragment.length();
        if (!spans.empty() && spans.back().end == start)
            spans.back().end = end;
        else
            spans.push_back(WordSpan{start, end});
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
std::vector<WordSpan> addressSpans(QStringView text)
{
    std::vector<WordSpan> spans;
    qsizetype start = 0;
    while (start < text.size()) {
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        if (end > start && isAddress(text.sliced(start, end - start)))
            spans.push_back(WordSpan{start, end});
        start = end;
    }
    return spans;
}

bool isWordToCheck(QStringView text, const WordSpan& word)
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

// The words of a block the checker does not know, as offsets into its text;
// only those inside `within` when given (which must start and end at
// whitespace or the ends of the text, as no word crosses those). `text` is
// the block's text from offset `textStart` on, holding at least `within`.
std::vector<WordSpan> misspeltWords(const QTextBlock& block, QStringView text, const SpellChecker& checker,
    std::optional<WordSpan> within = {}, qsizetype textStart = 0)
{
    std::vector<WordSpan> misspelt;
    for (WordSpan prose : proseSpans(block, within)) {
        if (within.has_value()) {
            prose.start = std::max(prose.start, within->start);
            prose.end = std::min(prose.end, within->end);
            if (prose.start >= prose.end)
                continue;
        }
        const QStringView part = text.sliced(prose.start - textStart, prose.end - prose.start);
        const std::vector<WordSpan> addresses = addressSpans(part);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, part.data(), part.size());
        qsizetype wordStart = -1;
        for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary()) {
            const QTextBoundaryFinder::BoundaryReasons reasons = finder.boundaryReasons();
            if ((reasons & QTextBoundaryFinder::EndOfItem) && wordStart >= 0) {
                const WordSpan word{wordStart, position};
                wordStart = -1;
                const bool inAddress = std::any_of(addresses.cbegin(), addresses.cend(),
                    [&](const WordSpan& address) { return word.start < address.end && address.start < word.end; });
                if (!inAddress && isWordToCheck(part, word)
                    && !checker.isCorrect(part.sliced(word.start, word.end - word.start)))
                    misspelt.push_back(WordSpan{prose.start + word.start, prose.start + word.end});
            }
            if (reasons & QTextBoundaryFinder::StartOfItem)
                wordStart = position;
        }
    }
    return misspelt;
}

// The characters of `block` from offset `from` to `to`, read one at a time
// from the document: QTextBlock::text() and QTextFragment::text() copy the
// whole paragraph or run, which a megabyte paragraph read a stretch at a
// time would pay on every stretch.
QString blockCharacters(const QTextBlock& block, qsizetype from, qsizetype to)
{
    const QTextDocument* document = block.document();
    QString characters;
    characters.reserve(to - from);
    for (int position = block.position() + int(from), end = block.position() + int(to); position < end; ++position)
        characters.append(document->characterAt(position));
    return characters;
}

// The stretch of a long block read next from `from` on
// (SpellHighlighter::stretchAfter()), and its characters.
std::pair<WordSpan, QString> readStretchAfter(const QTextBlock& block, qsizetype from)
{
    constexpr qsizetype length = SpellHighlighter::stretchCharacters;
    const qsizetype textLength = std::max(block.length() - 1, 0);
    from = std::clamp<qsizetype>(from, 0, textLength);
    const qsizetype readTo = std::min(textLength, from + 2 * length);
    QString text = blockCharacters(block, from, readTo);
    qsizetype end = text.size();
    if (text.size() > length) {
        // A stretch ends at white space, where no word crosses.
        end = -1;
        for (qsizetype i = length; i < text.size() && end < 0; ++i) {
            if (text.at(i).isSpace())
                end = i;
        }
        if (end < 0 && readTo == textLength) {
            end = text.size();
        } else if (end < 0) {
            // Text without white space (a script written without spaces, a
            // long run of symbols) ends at the last word boundary read; a
            // word longer than a stretch is cut.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
            finder.setPosition(text.size());
            const qsizetype boundary = finder.toPreviousBoundary();
            end = boundary >= length ? boundary : text.size();
        }
        text.truncate(end);
    }
    return {WordSpan{from, from + end}, std::move(text)};
}

} // namespace

SpellHighlighter::SpellHighlighter(QTextDocument* document, std::shared_ptr<const SpellChecker> checker)
    : QSyntaxHighlighter(static_cast<QObject*>(document))
    , m_checker(std::move(checker))
{
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &SpellHighlighter::checkSlice);
    if (document == nullptr)
        return;
    // Heard before the base class re-highlights a change, and again after.
    connect(document, &QTextDocument::contentsChange, this, &SpellHighlighter::changeArriving);
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, &SpellHighlighter::changeDone);
}

SpellHighlighter::~SpellHighlighter()
{
    // Going, the base class clears the underlines of every block, a change
    // this class must no longer answer. Unpaused, Qt would lay the whole text
    // out again at once: the view of a long paper closing (or the program
    // quitting while it opens) would wait for that.
    QTextDocument* text = document();
    if (text == nullptr)
        return;
    disconnect(text, &QTextDocument::contentsChange, this, &SpellHighlighter::changeArriving);
    disconnect(text, &QTextDocument::contentsChange, this, &SpellHighlighter::changeDone);
    const LayoutPause pause(*text, true);
    setDocument(nullptr);
}

void SpellHighlighter::setSpellChecker(std::shared_ptr<const SpellChecker> checker)
{
    // The latest checker wins over one still loading.
    delete m_loading;
    const bool hadUnderlines = m_checker != nullptr && m_checker->isAvailable();
    m_checker = std::move(checker);
    if (hadUnderlines && !(m_checker != nullptr && m_checker->isAvailable())) {
        m_pending.reset();
        m_longBlock.reset();
        m_slices.stop();
        clearUnderlines();
        return;
    }
    checkAgain();
}

void SpellHighlighter::setSpellChecker(const QFuture<std::shared_ptr<const SpellChecker>>& loading)
{
    if (loading.isFinished()) {
        setSpellChecker(loading.resultCount() > 0 ? loading.result() : nullptr);
        return;
    }
    delete m_loading;
    auto* watcher = new QFutureWatcher<std::shared_ptr<const SpellChecker>>(this);
    m_loading = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher != m_loading)
            return;
        const QFuture<std::shared_ptr<const SpellChecker>> loaded = watcher->future();
        m_loading = nullptr;
        watcher->deleteLater();
        setSpellChecker(loaded.resultCount() > 0 ? loaded.result() : nullptr);
    });
    watcher->setFuture(loading);
}

void SpellHighlighter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        checkAgain();
        return;
    }
    m_pending.reset();
    m_longBlock.reset();
    m_slices.stop();
    clearUnderlines();
}

void SpellHighlighter::setVisibleRange(int from, int to)
{
    m_visibleFrom = from;
    m_visibleTo = to;
    if (m_pending.has_value() && to > from)
        checkRange(from, to);
}

void SpellHighlighter::changeArriving(int position, int removed, int added)
{
    // A change inside one paragraph that kept the paragraphs as they were:
    // its block's underlines from before still hold away from it.
    const int blocks = document()->blockCount();
    m_change.reset();
    if (!m_checking && blocks == m_blockCount && added < sliceThreshold)
        m_change = Change{position, removed, added};
    m_blockCount = blocks;
    if (m_checking)
        return;
    m_deferring = added >= sliceThreshold;
    // A whole new text: the base class would go through every block of it
    // to clear underlines that none has, which costs a long paper's opening
    // a pass over all its text. It sits this change out; the first block,
    // kept from the old text, is checked again with the rest.
    if (m_deferring && position == 0 && added >= document()->characterCount() - 1)
        m_baseSkipsChange = disconnect(
            document(), SIGNAL(contentsChange(int, int, int)), this, SLOT(_q_reformatBlocks(int, int, int)));
}

void SpellHighlighter::changeDone(int position, int /*removed*/, int added)
{
    m_change.reset();
    if (m_baseSkipsChange) {
        m_baseSkipsChange = false;
        // Back between the two of ours, in the order the constructor made.
        disconnect(document(), &QTextDocument::contentsChange, this, &SpellHighlighter::changeDone);
        connect(document(), SIGNAL(contentsChange(int, int, int)), this, SLOT(_q_reformatBlocks(int, int, int)));
        connect(document(), &QTextDocument::contentsChange, this, &SpellHighlighter::changeDone);
    }
    if (m_checking || !m_deferring)
        return;
    m_deferring = false;
    schedule(position, position + added);
}

void SpellHighlighter::checkAgain()
{
    if (document() != nullptr)
        schedule(0, document()->characterCount());
}

void SpellHighlighter::schedule(int from, int to)
{
    if (!m_enabled || m_checker == nullptr || !m_checker->isAvailable() || document() == nullptr)
        return;
    if (to - from < sliceThreshold && !m_pending.has_value()) {
        checkRange(from, to);
        return;
    }
    queue(from, to);
    // What the reader sees first; before the view has said, the start of
    // the new text, where a view opens.
    static constexpr int firstScreenCharacters = 6'000;
    if (m_visibleTo > m_visibleFrom)
        checkRange(m_visibleFrom, m_visibleTo);
    else
        checkRange(from, from + firstScreenCharacters);
}

void SpellHighlighter::queue(int from, int to)
{
    if (m_pending.has_value()) {
        from = std::min(from, m_pending->next.position());
        to = std::max(to, m_pending->end.position());
    }
    // Cursors made on blocks: placing one by position would lay the text
    // out down to it.
    const int last = document()->characterCount() - 1;
    m_pending = Pending{QTextCursor(document()->findBlock(std::clamp(from, 0, last))),
        QTextCursor(document()->findBlock(std::clamp(to, 0, last)))};
    m_slices.start(0);
}

void SpellHighlighter::checkRange(int from, int to)
{
    QTextDocument* text = document();
    if (text == nullptr)
        return;
    const QScopedValueRollback checking(m_checking, true);
    QTextBlock block = text->findBlock(std::max(from, 0));
    if (!block.isValid())
        return;
    // A long block would keep the window for as long as it takes to read it
    // all: it waits for the slices.
    std::optional<std::pair<int, int>> longBlocks;
    do {
        if (block.length() > longBlockCharacters) {
            const int end = block.position() + block.length();
            longBlocks = longBlocks ? std::pair{longBlocks->first, end} : std::pair{block.position(), end};
        } else {
            checkBlock(block);
        }
        block = block.next();
    } while (block.isValid() && block.position() < to);
    if (longBlocks)
        queue(longBlocks->first, longBlocks->second);
}

void SpellHighlighter::checkSlice()
{
    if (!m_pending.has_value())
        return;
    // A key just arrived: its relayout and paint go first, as they do before
    // the layout's slices; steady typing holds the check back a few frames
    // at most.
    const auto* layout = qobject_cast<const PaperDocumentLayout*>(document()->documentLayout());
    if (layout != nullptr) {
        if (const std::chrono::milliseconds wait = layout->backgroundWait(m_heldForInput); wait.count() > 0) {
            m_slices.start(int(wait.count()));
            return;
        }
    }
    const auto sliceDone = qScopeGuard([layout] {
        if (layout != nullptr)
            layout->noteBackgroundSlice();
    });
    // Short enough that typing and scrolling never wait for it: a key that
    // arrives while the text is still being laid out can find this slice and
    // one of the layout's (4 ms) run before it, and with its own relayout
    // and paint must still show within a frame (16 ms).
    static constexpr qint64 sliceMilliseconds = 4;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document()->findBlock(m_pending->next.position());
    const QScopedValueRollback checking(m_checking, true);
    // The check trails Qt's own layout of a long text, which goes on from
    // the event loop: underlining a block below it would make it lay out
    // everything above that block at once.
    static constexpr int layoutWaitMilliseconds = 30;
    const bool laidOut
        = document()->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    int wait = 0;
    const CheckMode mode = laidOut ? CheckMode::afterLayout : CheckMode::now;
    while (block.isValid() && block.position() <= m_pending->end.position()) {
        if (block.length() > longBlockCharacters) {
            const LongBlockStep step = checkStretchOf(block, mode);
            if (step == LongBlockStep::waitForLayout) {
                wait = layoutWaitMilliseconds;
                break;
            }
            if (step == LongBlockStep::readOn) {
                if (clock.elapsed() >= sliceMilliseconds)
                    break;
                continue;
            }
        } else if (!checkBlock(block, mode)) {
            wait = layoutWaitMilliseconds;
            break;
        }
        block = block.next();
        if (clock.elapsed() >= sliceMilliseconds)
            break;
    }
    if (block.isValid() && block.position() <= m_pending->end.position()) {
        m_pending->next = QTextCursor(block);
        m_slices.start(wait);
        return;
    }
    m_pending.reset();
    Q_EMIT checkingFinished();
}

std::optional<TextRange> SpellHighlighter::misspeltWordAt(int position) const
{
    if (!m_enabled || m_checker == nullptr || !m_checker->isAvailable() || document() == nullptr)
        return std::nullopt;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    // Only the whitespace-separated stretch around the position is read: a
    // paragraph of any length costs the same.
    const qsizetype offset = position - block.position();
    const Span around = stretchAround(block, offset);
    const QString text = blockCharacters(block, around.start, around.end);
    for (const WordSpan& word : misspeltWords(block, text, *m_checker, around, around.start)) {
        if (word.start <= offset && offset <= word.end)
            return TextRange{block.position() + int(word.start), int(word.end - word.start)};
    }
    return std::nullopt;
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
    if (!m_enabled || !m_checker || !m_checker->isAvailable() || (m_deferring && !m_checking))
        return;
    const QTextBlock block = currentBlock();
    if (m_applying && m_applying->blockNumber == block.blockNumber()) {
        for (const QTextLayout::FormatRange& range : m_applying->ranges)
            setFormat(range.start, range.length, range.format);
        return;
    }
    const QTextCharFormat misspelt = misspeltFormat();
    std::optional<std::vector<WordSpan>> words = misspeltWordsAfterChange(block, text);
    if (!words.has_value())
        words = misspeltWords(block, text, *m_checker);
    for (const WordSpan& word : *words)
        setFormat(static_cast<int>(word.start), static_cast<int>(word.end - word.start), misspelt);
}

std::optional<std::vector<SpellHighlighter::Span>> SpellHighlighter::misspeltWordsAfterChange(
    const QTextBlock& block, QStringView text) const
{
    // Text still waiting to be checked has no underlines to go by; a long
    // block is still not read whole on a key (the slices come to it).
    if (!m_change.has_value() || block.layout() == nullptr
        || (m_pending.has_value() && block.length() <= longBlockCharacters))
        return std::nullopt;
    const qsizetype from = m_change->position - block.position();
    const qsizetype to = from + m_change->added;
    if (from < 0 || to > text.size())
        return std::nullopt;
    // Only the whitespace-separated stretch around the change is checked
    // again: a paragraph of any length costs a key the same.
    qsizetype start = from;
    while (start > 0 && !text.at(start - 1).isSpace())
        --start;
    qsizetype end = to;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    const qsizetype shift = qsizetype(m_change->added) - m_change->removed;
    std::vector<WordSpan> words;
    const QList<QTextLayout::FormatRange> before = block.layout()->formats();
    for (const QTextLayout::FormatRange& range : before) {
        if (range.start + range.length <= start)
            words.push_back(WordSpan{range.start, range.start + range.length});
    }
    const std::vector<WordSpan> checked = misspeltWords(block, text, *m_checker, WordSpan{start, end});
    words.insert(words.end(), checked.begin(), checked.end());
    for (const QTextLayout::FormatRange& range : before) {
        if (range.start >= end - shift && range.start + shift + range.length <= text.size())
            words.push_back(WordSpan{range.start + shift, range.start + shift + range.length});
    }
    return words;
}

bool SpellHighlighter::checkBlock(const QTextBlock& block, CheckMode mode)
{
    QTextLayout* layout = block.layout();
    if (layout == nullptr || m_checker == nullptr || !m_checker->isAvailable())
        return true;
    QList<QTextLayout::FormatRange> ranges;
    const QTextCharFormat misspelt = misspeltFormat();
    for (const WordSpan& word : misspeltWords(block, block.text(), *m_checker))
        ranges.append({static_cast<int>(word.start), static_cast<int>(word.end - word.start), misspelt});
    if (layout->formats() == ranges)
        return true;
    if (mode == CheckMode::afterLayout && block.isVisible() && layout->lineCount() == 0)
        return false;
    setUnderlines(block, ranges);
    return true;
}

SpellHighlighter::LongBlockStep SpellHighlighter::checkStretchOf(const QTextBlock& block, CheckMode mode)
{
    QTextLayout* layout = block.layout();
    if (layout == nullptr || m_checker == nullptr || !m_checker->isAvailable())
        return LongBlockStep::done;
    if (!m_longBlock || m_longBlock->blockNumber != block.blockNumber() || m_longBlock->revision != block.revision())
        m_longBlock = LongBlockProgress{block.blockNumber(), block.revision(), 0, {}};
    const qsizetype textLength = block.length() - 1;
    if (m_longBlock->checkedTo < textLength) {
        // Only the stretch is read: the paragraph's text is never copied whole.
        const auto [stretch, text] = readStretchAfter(block, m_longBlock->checkedTo);
        const QTextCharFormat misspelt = misspeltFormat();
        for (const WordSpan& word : misspeltWords(block, text, *m_checker, stretch, stretch.start))
            m_longBlock->found.append(
                {static_cast<int>(word.start), static_cast<int>(word.end - word.start), misspelt});
        m_longBlock->checkedTo = stretch.end;
        if (stretch.end < textLength)
            return LongBlockStep::readOn;
    }
    if (layout->formats() != m_longBlock->found) {
        if (mode == CheckMode::afterLayout && block.isVisible() && layout->lineCount() == 0)
            return LongBlockStep::waitForLayout;
        setUnderlines(block, m_longBlock->found);
    }
    m_longBlock.reset();
    return LongBlockStep::done;
}

void SpellHighlighter::clearUnderlines()
{
    if (document() == nullptr)
        return;
    const QScopedValueRollback checking(m_checking, true);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout() != nullptr && !block.layout()->formats().isEmpty())
            setUnderlines(block, {});
    }
}

SpellHighlighter::Span SpellHighlighter::stretchAfter(const QTextBlock& block, qsizetype from)
{
    return readStretchAfter(block, from).first;
}

SpellHighlighter::Span SpellHighlighter::stretchAround(const QTextBlock& block, qsizetype offset)
{
    const qsizetype textLength = std::max(block.length() - 1, 0);
    offset = std::clamp<qsizetype>(offset, 0, textLength);
    const QTextDocument* document = block.document();
    const int blockStart = block.position();
    // A word reaches no further than this from the position; the stretch
    // stays bounded in text without white space.
    static constexpr qsizetype reach = 1'000;
    qsizetype start = offset;
    while (start > 0 && offset - start < reach && !document->characterAt(blockStart + int(start) - 1).isSpace())
        --start;
    qsizetype end = offset;
    while (end < textLength && end - offset < reach && !document->characterAt(blockStart + int(end)).isSpace())
        ++end;
    return {start, end};
}

void SpellHighlighter::setUnderlines(const QTextBlock& block, const QList<QTextLayout::FormatRange>& ranges)
{
    // Re-highlighting and laying out a paragraph of a megabyte keeps the main
    // thread for a while in one piece; work that must answer meanwhile hears of it.
    std::optional<longWork::Scope> longBlock;
    if (block.length() > longBlockCharacters)
        longBlock.emplace();
    QTextLayout* layout = block.layout();
    layout->setFormats(ranges);
    // The base class re-highlights the block it is told of; it takes these.
    const QScopedValueRollback<std::optional<Applying>> applying(m_applying, Applying{block.blockNumber(), ranges});
    document()->markContentsDirty(block.position(), block.length());
}

} // namespace lumivarka
