#include "editor/PaperDocumentLayout.h"

#include "platform/LongWork.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace lumivarka {

namespace {

// Qt's text layout measures in 1/64 pixel and truncates reals on the way in;
// the same rounding keeps the geometry identical to Qt's own layout.
double fixed(double value)
{
    return double(qint64(value * 64)) / 64;
}

// Paragraphs of right-to-left text mirror left and right alignment.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// The heights of one line under the block's line-height rule: how far the
// next line starts below, where this one's box ends, and how far the line
// moves up within its box.
struct LineHeights {
    double advance = 0;
    double bottom = 0;
    double adjustment = 0;
};

LineHeights lineHeights(const QTextBlockFormat& format, const QTextLine& line, double scaling)
{
    LineHeights heights;
    const double raw = std::ceil(line.ascent() + line.descent() + line.leading());
    heights.advance = fixed(format.lineHeight(raw, scaling));
    heights.bottom = fixed(format.lineHeight(line.height(), scaling));
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight) {
        // Four fifths of the box above the baseline, in whole 1/64 steps.
        const qint64 advance64 = qint64(heights.advance * 64);
        const qint64 fourFifths64 = advance64 * 4 / 5;
        heights.adjustment = fixed(line.ascent() + std::max(line.leading(), 0.0)) - double(fourFifths64) / 64;
    } else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight) {
        heights.adjustment = fixed(line.height()) - heights.advance;
    }
    return heights;
}

void fillBackground(QPainter* painter, const QRectF& rect, const QBrush& brush, QPointF origin)
{
    painter->save();
    painter->setBrushOrigin(origin);
    painter->fillRect(rect, brush);
    painter->restore();
}

} // namespace

PaperDocumentLayout::PaperDocumentLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
}

PaperDocumentLayout::~PaperDocumentLayout() = default;

PaperDocumentLayout* PaperDocumentLayout::install(QTextDocument& document)
{
    if (auto* own = qobject_cast<PaperDocumentLayout*>(document.documentLayout()))
        return own;
    // Handlers registered on the earlier layout go with it: carry them over.
    QAbstractTextDocumentLayout* earlier = document.documentLayout();
    std::vector<std::pair<int, QObject*>> handlers;
    for (int type = QTextFormat::UserObject; type < QTextFormat::UserObject + 4096; ++type) {
        if (QObject* handler = dynamic_cast<QObject*>(earlier->handlerForObject(type)))
            handlers.emplace_back(type, handler);
    }
    auto* layout = new PaperDocumentLayout(&document);
    for (const auto& [type, handler] : handlers)
        layout->registerHandler(type, handler);
    document.setDocumentLayout(layout);
    return layout;
}

// MARK: - Frame geometry

PaperDocumentLayout::FrameGeometry PaperDocumentLayout::currentGeometry() const
{
    const QTextDocument* doc = document();
    const QTextFrameFormat format = doc->rootFrame()->frameFormat();
    FrameGeometry geometry;
    const double maximumWidth = std::max(0.0, doc->pageSize().width());
    geometry.pageWidth = fixed(format.width().value(maximumWidth));
    geometry.top = fixed(format.topMargin());
    geometry.bottom = fixed(format.bottomMargin());
    geometry.left = fixed(format.leftMargin());
    geometry.right = fixed(format.rightMargin());
    geometry.border = fixed(format.border());
    geometry.padding = fixed(format.padding());
    geometry.manualWrap = doc->pageSize().width() < 0;
    return geometry;
}

PaperDocumentLayout::DocumentDefaults PaperDocumentLayout::currentDefaults() const
{
    const QTextDocument* doc = document();
    const QTextOption option = doc->defaultTextOption();
    DocumentDefaults defaults;
    defaults.font = doc->defaultFont();
    defaults.wrapMode = option.wrapMode();
    defaults.flags = option.flags();
    defaults.alignment = option.alignment();
    defaults.direction = option.textDirection();
    defaults.tabStopDistance = option.tabStopDistance();
    defaults.tabs = option.tabs();
    defaults.designMetrics = option.useDesignMetrics();
    defaults.indentWidth = doc->indentWidth();
    defaults.baseUrl = doc->baseUrl();
    return defaults;
}

double PaperDocumentLayout::contentTop() const
{
    return m_geometry.top + m_geometry.border + m_geometry.padding;
}

double PaperDocumentLayout::contentLeft() const
{
    return m_geometry.left + m_geometry.border + m_geometry.padding;
}

double PaperDocumentLayout::contentsWidth() const
{
    return m_geometry.pageWidth - 2 * (m_geometry.border + m_geometry.padding) - m_geometry.left - m_geometry.right;
}

double PaperDocumentLayout::scale() const
{
    const QPaintDevice* device = paintDevice();
    if (device == nullptr)
        return 1;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int defaultDpi = screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 100;
    return device->logicalDpiY() != defaultDpi ? double(device->logicalDpiY()) / defaultDpi : 1;
}

// MARK: - Laying out blocks

double PaperDocumentLayout::indentOf(const QTextBlockFormat& format) const
{
    double indent = format.indent();
    if (const auto* list = qobject_cast<QTextList*>(document()->objectForFormat(format)))
        indent += list->format().indent();
    if (qFuzzyIsNull(indent))
        return 0;
    return fixed(indent * scale() * document()->indentWidth());
}

double PaperDocumentLayout::gapBefore(const QTextBlock& block) const
{
    const QTextBlock previous = block.previous();
    if (!previous.isValid() || !block.isVisible())
        return 0;
    // Margins between blocks collapse: the larger of the two is the space.
    double margin = std::max(block.blockFormat().topMargin(), previous.blockFormat().bottomMargin());
    if (margin > 0)
        margin *= scale();
    return fixed(margin);
}

BlockExtentTree::Extent PaperDocumentLayout::estimate(const QTextBlock& block) const
{
    if (!block.isVisible())
        return {};
    const double width = std::max(contentsWidth(), 1.0);
    const double lines = std::max(1.0, std::ceil(block.length() * m_estimatedCharacterWidth / width));
    return {.gap = gapBefore(block), .height = lines * m_estimatedLineHeight, .width = 0, .estimated = true};
}

namespace {

// From this length on a paragraph's layout keeps its shaped glyphs.
constexpr int glyphsKeptFromCharacters = 4'000;

} // namespace

bool PaperDocumentLayout::isHeldBack(const QTextBlock& block) const
{
    return m_lastBlockGrowing && block.length() >= glyphsKeptFromCharacters && !block.next().isValid();
}

void PaperDocumentLayout::setLastBlockGrowing(bool growing)
{
    if (growing == m_lastBlockGrowing)
        return;
    m_lastBlockGrowing = growing;
    if (growing || !isInStep())
        return;
    // The paragraph is whole: it is laid out like any other not laid out yet.
    const int last = m_extents.size() - 1;
    if (last >= 0 && m_extents.at(last).estimated) {
        m_sliceTimer.start(0, this);
        Q_EMIT update(QRectF(0, blockTop(last) - m_extents.at(last).gap, INT_MAX, INT_MAX));
    }
}

BlockExtentTree::Extent PaperDocumentLayout::layOut(const QTextBlock& block) const
{
    if (!block.isVisible())
        return {};
    if (isHeldBack(block))
        return estimate(block);
    ++m_blockLayoutCount;
    // Qt lays a block out whole: one of a megabyte keeps the main thread for
    // a second or more.
    static constexpr int longBlockCharacters = 50'000;
    std::optional<longWork::Scope> longBlock;
    if (block.length() >= longBlockCharacters)
        longBlock.emplace();
    QTextDocument* doc = document();
    QTextLayout* layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    const Qt::LayoutDirection direction = block.textDirection();
    const QTextOption defaults = doc->defaultTextOption();

    double extraMargin = 0;
    if (defaults.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin = fixed(QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5)));
    const double indent = indentOf(format);
    const bool rightToLeft = direction == Qt::RightToLeft;
    const double totalLeftMargin = fixed(format.leftMargin()) + (rightToLeft ? extraMargin : indent);
    const double totalRightMargin = fixed(format.rightMargin()) + (rightToLeft ? indent : extraMargin);

    // Lines are placed relative to the block; where the block starts comes
    // from the extents, never from the layout's position.
    const double xLeft = contentLeft();
    layout->setPosition(QPointF(xLeft, 0));

    QTextOption option = defaults;
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment alignment = defaults.alignment();
    if (format.hasProperty(QTextFormat::BlockAlignment))
        alignment = format.alignment();
    option.setAlignment(visualAlignment(direction, alignment));
    if (format.nonBreakableLines() || m_geometry.manualWrap)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    // A long paragraph keeps what its lines were shaped with once it has
    // been drawn (drawBlock turns that on): otherwise every paint, caret and
    // hit test after a key itemizes and shapes all of it again. Short ones
    // are cheap to shape and many; they keep nothing, and neither does a
    // long one only laid out, never shown (the slices lay out the whole
    // paper, and the glyphs take some forty bytes a character).
    if (block.length() < glyphsKeptFromCharacters)
        layout->setCacheEnabled(false);
    const bool wrapsAnywhereToo = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const double left0 = totalLeftMargin;
    const double right0 = contentsWidth() - totalRightMargin;
    const double scaling = scale();
    double y = 0;
    double bottom = 0;
    double width = 0;
    bool firstLine = true;
    layout->beginLayout();
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        double left = left0;
        double right = right0;
        if (firstLine) {
            const double textIndent = fixed(format.textIndent());
            if (rightToLeft)
                right -= textIndent;
            else
                left += textIndent;
            firstLine = false;
        }
        line.setLineWidth(right - left);
        if (fixed(line.naturalTextWidth()) > right - left) {
            // A word (or an object) wider than the column: break anywhere,
            // or let the line run past the column when even that fails.
            line.setLineWidth(right - left);
            if (fixed(line.naturalTextWidth()) > right - left) {
                if (wrapsAnywhereToo) {
                    option.setWrapMode(QTextOption::WrapAnywhere);
                    layout->setTextOption(option);
                }
                line.setLineWidth(std::max(line.naturalTextWidth(), right - left));
                if (wrapsAnywhereToo) {
                    option.setWrapMode(QTextOption::WordWrap);
                    layout->setTextOption(option);
                }
            }
        }
        const LineHeights heights = lineHeights(format, line, scaling);
        line.setPosition(QPointF(left, y - heights.adjustment));
        bottom = y + heights.bottom;
        y += heights.advance;
        width = std::max(width, fixed(line.x() + line.naturalTextWidth()) + totalRightMargin);
    }
    layout->endLayout();
    return {.gap = gapBefore(block), .height = std::max(y, bottom), .width = width, .estimated = false};
}

void PaperDocumentLayout::relayOutEverything()
{
    m_drawn = {};
    m_geometry = currentGeometry();
    m_defaults = currentDefaults();
    m_needsEverything = false;
    const QFontMetricsF metrics(document()->defaultFont());
    m_estimatedCharacterWidth = std::max(metrics.averageCharWidth(), 1.0);
    m_estimatedLineHeight = std::max(std::ceil(metrics.height()), 1.0);

    std::vector<BlockExtentTree::Extent> extents;
    extents.reserve(size_t(document()->blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        block.clearLayout();
        extents.push_back(estimate(block));
    }
    m_extents.assign(extents);
    // The first screen at once, as Qt does; the rest from the event loop.
    static constexpr int firstCharacters = 1000;
    const QTextBlock reach = document()->findBlock(firstCharacters);
    ensureLaidOutThrough(reach.isValid() ? reach.blockNumber() : document()->blockCount() - 1);
    if (m_extents.estimatedCount() > 0)
        m_sliceTimer.start(0, this);
}

void PaperDocumentLayout::ensureLaidOutThrough(int blockNumber) const
{
    int index = m_extents.firstEstimatedFrom(0);
    if (index > blockNumber || index >= m_extents.size())
        return;
    QTextBlock block = document()->findBlockByNumber(index);
    for (; block.isValid() && index <= blockNumber; block = block.next(), ++index) {
        if (m_extents.at(index).estimated)
            m_extents.set(index, layOut(block));
    }
}

void PaperDocumentLayout::ensureLaidOutTo(double y) const
{
    int index = m_extents.firstEstimatedFrom(0);
    if (index >= m_extents.size())
        return;
    double top = contentTop() + m_extents.offsetOf(index);
    QTextBlock block = document()->findBlockByNumber(index);
    for (; block.isValid() && top <= y; block = block.next(), ++index) {
        BlockExtentTree::Extent extent = m_extents.at(index);
        if (extent.estimated) {
            extent = layOut(block);
            m_extents.set(index, extent);
        }
        top += extent.gap + extent.height;
    }
}

void PaperDocumentLayout::layOutSlice(int milliseconds) const
{
    QElapsedTimer clock;
    clock.start();
    int index = m_extents.firstEstimatedFrom(0);
    QTextBlock block = document()->findBlockByNumber(index);
    for (; block.isValid() && index < m_extents.size(); block = block.next(), ++index) {
        if (m_extents.at(index).estimated)
            m_extents.set(index, layOut(block));
        if (clock.elapsed() >= milliseconds)
            break;
    }
}

double PaperDocumentLayout::blockTop(int blockNumber) const
{
    return contentTop() + m_extents.offsetOf(blockNumber) + m_extents.at(blockNumber).gap;
}

double PaperDocumentLayout::layoutProgress() const
{
    const int first = m_extents.firstEstimatedFrom(0);
    if (m_needsEverything || first >= m_extents.size())
        return m_needsEverything && m_extents.size() > 0 ? 0 : 1;
    return double(document()->findBlockByNumber(first).position()) / std::max(document()->characterCount(), 1);
}

bool PaperDocumentLayout::isLaidOut() const
{
    return layoutProgress() >= 1;
}

void PaperDocumentLayout::finishLayout()
{
    if (!isInStep())
        return;
    ensureLaidOutThrough(m_extents.size() - 1);
    m_sliceTimer.stop();
    scheduleSizeReport();
}

// MARK: - Input first

namespace {

// A frame: what a key's relayout and paint may take before background work
// runs again.
constexpr std::chrono::milliseconds inputYield{16};

// A slice that ended this long ago ran in this turn of the event loop.
constexpr qint64 sameTurnMilliseconds = 2;

} // namespace

void PaperDocumentLayout::yieldToInput()
{
    m_sinceInput.start();
}

std::chrono::milliseconds PaperDocumentLayout::inputYieldLeft() const
{
    if (!m_sinceInput.isValid())
        return std::chrono::milliseconds{0};
    const auto since = std::chrono::milliseconds{m_sinceInput.elapsed()};
    return since < inputYield ? inputYield - since : std::chrono::milliseconds{0};
}

std::chrono::milliseconds PaperDocumentLayout::backgroundWait(QElapsedTimer& heldSince) const
{
    const std::chrono::milliseconds wait = inputYieldLeft();
    if (wait.count() == 0) {
        heldSince.invalidate();
        return wait;
    }
    if (m_sinceSlice.isValid() && m_sinceSlice.elapsed() < sameTurnMilliseconds)
        return std::chrono::milliseconds{1};
    static constexpr qint64 longestWaitMilliseconds = 50;
    if (!heldSince.isValid())
        heldSince.start();
    if (heldSince.elapsed() < longestWaitMilliseconds)
        return wait;
    heldSince.invalidate();
    return std::chrono::milliseconds{0};
}

void PaperDocumentLayout::noteBackgroundSlice() const
{
    m_sinceOtherSlice.start();
}

// MARK: - Changes

void PaperDocumentLayout::documentChanged(int from, int oldLength, int length)
{
    if (m_fellBack)
        return;
    QTextDocument* doc = document();
    if (!doc->rootFrame()->childFrames().isEmpty()) {
        fallBackToQtLayout();
        return;
    }
    if (doc->pageSize().isNull()) {
        // Held off (an opening fills the text in): nothing is laid out, and
        // the page size coming back lays everything out.
        m_needsEverything = true;
        m_sliceTimer.stop();
        return;
    }

    const int documentLength = doc->characterCount();
    const FrameGeometry geometry = currentGeometry();
    // A change of the whole document with nothing removed is what the page
    // size and the document's defaults report when set, set again to what
    // they were too: QTextEdit sets its width again on every change of the
    // scroll bars or the wrap mode, several times while a long paper opens,
    // and each time laying out anew threw away what the slices had laid out.
    const bool settingsChanged = oldLength == 0 && length == documentLength;
    if (settingsChanged && !m_needsEverything && geometry == m_geometry && doc->blockCount() == m_extents.size()
        && currentDefaults() == m_defaults)
        return;
    bool everything = m_needsEverything || settingsChanged;
    if (!everything && !(geometry == m_geometry)) {
        FrameGeometry sidesOnly = geometry;
        sidesOnly.top = m_geometry.top;
        sidesOnly.bottom = m_geometry.bottom;
        // Only the space above or below the text changed: the blocks keep
        // their lines, they only start lower or higher.
        everything = !(sidesOnly == m_geometry);
        m_geometry = geometry;
        Q_EMIT update(QRectF(0, 0, INT_MAX, INT_MAX));
    }
    if (everything) {
        relayOutEverything();
        Q_EMIT update(QRectF(0, 0, INT_MAX, INT_MAX));
        scheduleSizeReport();
        return;
    }

    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        first = doc->lastBlock();
    QTextBlock last = doc->findBlock(std::min(from + length, documentLength - 1));
    if (!last.isValid())
        last = doc->lastBlock();
    // A change that ends with a paragraph's separator (a highlighter's new
    // underlines, a paragraph's format) leaves the paragraph after it as it
    // was, unless paragraphs came or went: one split off anew has no lines.
    if (length > 0 && from + length == last.position() && last.blockNumber() > first.blockNumber()
        && doc->blockCount() == m_extents.size() && last.layout()->lineCount() > 0)
        last = last.previous();
    const int firstNumber = first.blockNumber();
    const int newCount = last.blockNumber() - firstNumber + 1;
    // Blocks before the change and after its end keep their number of
    // blocks; the difference in block count is all in the changed range.
    const int oldCount = newCount + (m_extents.size() - doc->blockCount());
    if (oldCount < 0 || firstNumber + oldCount > m_extents.size()) {
        relayOutEverything();
        Q_EMIT update(QRectF(0, 0, INT_MAX, INT_MAX));
        scheduleSizeReport();
        return;
    }

    // The block after the range counts too: its margin may collapse anew.
    const double top = contentTop() + m_extents.offsetOf(firstNumber);
    const double oldEnd = m_extents.offsetOf(std::min(firstNumber + oldCount + 1, m_extents.size()));
    // An edit is laid out at once; a change over much of the text (a new
    // frame format, a restyled paper) the way an opening is, visible part
    // first.
    static constexpr int blocksLaidOutAtOnce = 200;
    const bool atOnce = newCount <= blocksLaidOutAtOnce;
    // (A change over a whole paragraph reaches to the start of the next.)
    const bool withinFirst = from + length <= first.position() + first.length();
    const bool inOneParagraph
        = withinFirst && newCount <= 2 && oldCount == newCount && atOnce && first.isVisible() && !isHeldBack(first);
    // The first edit of a paragraph has no record of how it was drawn; the
    // lines it had (the document's change leaves them, new formats do not)
    // stand in for it.
    std::vector<LineBox> linesBefore;
    if (inOneParagraph && (m_drawn.number != firstNumber || m_drawn.position != first.position()))
        linesBefore = lineBoxes(*first.layout());
    std::vector<BlockExtentTree::Extent> extents;
    extents.reserve(size_t(newCount));
    QTextBlock block = first;
    for (int i = 0; i < newCount && block.isValid(); ++i, block = block.next()) {
        block.clearLayout();
        extents.push_back(atOnce ? layOut(block) : estimate(block));
    }
    if (!atOnce)
        m_sliceTimer.start(0, this);
    m_extents.erase(firstNumber, oldCount);
    m_extents.insert(firstNumber, extents);
    // Within one paragraph, the lines above the first that changed stay as
    // they are drawn.
    std::optional<double> changedTop;
    if (inOneParagraph) {
        DrawnBlock drawn = drawnBlock(first);
        changedTop = firstChangedLineTop(drawn, from, linesBefore);
        m_drawn = std::move(drawn);
    } else {
        m_drawn = {};
    }
    // The block after the change may now collapse its margin with another.
    if (block.isValid()) {
        const int next = firstNumber + newCount;
        BlockExtentTree::Extent extent = m_extents.at(next);
        const double gap = gapBefore(block);
        if (gap != extent.gap) {
            extent.gap = gap;
            m_extents.set(next, extent);
        }
    }
    const double newEnd = m_extents.offsetOf(std::min(firstNumber + newCount + 1, m_extents.size()));
    // Where the text after the change stays put, only the change is drawn anew.
    const double bottom = newEnd == oldEnd ? contentTop() + newEnd : double(INT_MAX);
    const double changed = changedTop ? blockTop(firstNumber) + *changedTop : top;
    Q_EMIT update(QRectF(0, changed, INT_MAX, bottom - changed));
    if (newEnd == oldEnd)
        deferSizeReport();
    else
        scheduleSizeReport();
}

// MARK: - What an edit redraws

std::vector<PaperDocumentLayout::LineBox> PaperDocumentLayout::lineBoxes(const QTextLayout& layout)
{
    std::vector<LineBox> boxes;
    boxes.reserve(size_t(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        boxes.push_back(
            {line.textStart(), line.textLength(), line.x(), line.y(), line.height(), line.naturalTextWidth()});
    }
    return boxes;
}

PaperDocumentLayout::DrawnBlock PaperDocumentLayout::drawnBlock(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    DrawnBlock drawn;
    drawn.number = block.blockNumber();
    drawn.position = block.position();
    drawn.text = block.text();
    drawn.format = block.blockFormat();
    int start = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int length = fragment.length();
        drawn.charFormats.push_back({start, length, fragment.charFormatIndex()});
        start += length;
    }
    drawn.extraFormats = layout->formats();
    drawn.preedit = layout->preeditAreaText();
    drawn.preeditPosition = layout->preeditAreaPosition();
    drawn.lines = lineBoxes(*layout);
    return drawn;
}

namespace {

// The first offset at which two lists of format ranges (FormatRange, or
// FormatRun with format indices), each in text order, format the text
// differently; `length` when they agree up to it.
template <typename Ranges>
int firstFormatDifference(const Ranges& before, const Ranges& after, int length)
{
    const auto common = std::min(before.size(), after.size());
    for (decltype(before.size()) i = 0; i < common; ++i) {
        const auto& a = before[i];
        const auto& b = after[i];
        if (a.start != b.start || a.format != b.format)
            return std::min(a.start, b.start);
        if (a.length != b.length)
            return a.start + std::min(a.length, b.length);
    }
    if (before.size() > common)
        return before[common].start;
    if (after.size() > common)
        return after[common].start;
    return length;
}

} // namespace

std::optional<double> PaperDocumentLayout::firstChangedLineTop(
    const DrawnBlock& now, int from, const std::vector<LineBox>& linesBefore) const
{
    if (now.lines.empty())
        return std::nullopt;
    const DrawnBlock& was = m_drawn;
    const int reported = from - now.position;
    int changed = 0;
    const std::vector<LineBox>* wasLines = &was.lines;
    if (was.number == now.number && was.position == now.position) {
        if (was.preedit != now.preedit || was.preeditPosition != now.preeditPosition || was.format != now.format)
            return std::nullopt;
        // The first character drawn differently: the text, its formats or
        // the extra formats differ from there on.
        const qsizetype common = std::min(now.text.size(), was.text.size());
        qsizetype same = 0;
        while (same < common && now.text[same] == was.text[same])
            ++same;
        changed = int(same);
        if (same == common && now.text.size() == was.text.size())
            changed = int(common) + 1;
        changed = std::min(changed, firstFormatDifference(was.charFormats, now.charFormats, changed));
        changed = std::min(changed, firstFormatDifference(was.extraFormats, now.extraFormats, changed));
        // A change reported inside the paragraph (an object's new size)
        // counts from where it was reported; one reported from the
        // paragraph's start (new extra formats, and with them any edit made
        // meanwhile) is what the comparison found.
        if (reported > 0)
            changed = std::min(changed, reported);
    } else {
        // Without a record only the report tells what changed: every change
        // since the paragraph was laid out is in it (new extra formats, a
        // preedit or a paragraph format are reported from its start).
        if (reported <= 0 || linesBefore.empty())
            return std::nullopt;
        changed = reported;
        wasLines = &linesBefore;
    }

    const std::vector<LineBox>& before = *wasLines;
    const size_t count = std::min(now.lines.size(), before.size());
    for (size_t i = 0; i < count; ++i) {
        const LineBox& line = now.lines[i];
        if (!(line == before[i]) || line.start + line.length >= changed)
            return std::min(line.y, before[i].y);
    }
    if (count < now.lines.size())
        return now.lines[count].y;
    if (count < before.size())
        return before[count].y;
    // Nothing drawn differs: no line needs drawing.
    const LineBox& last = now.lines.back();
    return last.y + last.height;
}

void PaperDocumentLayout::scheduleSizeReport() const
{
    if (!m_sizeTimer.isActive() || m_sizeReportDeferred)
        m_sizeTimer.start(0, const_cast<PaperDocumentLayout*>(this));
    m_sizeReportDeferred = false;
}

void PaperDocumentLayout::deferSizeReport() const
{
    if (m_sizeTimer.isActive())
        return;
    m_sizeReportDeferred = true;
    m_sizeHeldSince.start();
    m_sizeTimer.start(int(inputYield.count()), const_cast<PaperDocumentLayout*>(this));
}

void PaperDocumentLayout::reportSize()
{
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    Q_EMIT documentSizeChanged(size);
}

void PaperDocumentLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_sliceTimer.timerId()) {
        if (!isInStep()) {
            m_sliceTimer.stop();
            return;
        }
        // A key just arrived: its relayout and paint go first. Steady typing
        // slows the layout down but never holds it off for longer than a few
        // frames in a row.
        static constexpr qint64 longestWaitMilliseconds = 50;
        const std::chrono::milliseconds wait = inputYieldLeft();
        if (wait.count() > 0 && !(m_sliceTimerWaits && m_waitingSince.elapsed() >= longestWaitMilliseconds)) {
            if (!m_sliceTimerWaits)
                m_waitingSince.start();
            m_sliceTimer.start(int(wait.count()), this);
            m_sliceTimerWaits = true;
            return;
        }
        // Nor after another's slice in the same turn.
        if (wait.count() > 0 && m_sinceOtherSlice.isValid() && m_sinceOtherSlice.elapsed() < sameTurnMilliseconds) {
            m_sliceTimer.start(1, this);
            m_sliceTimerWaits = true;
            return;
        }
        if (m_sliceTimerWaits) {
            m_sliceTimerWaits = false;
            m_sliceTimer.start(0, this);
        }
        // Short slices: a key that arrives during one waits for its end, and
        // with its own relayout and paint must still show within a frame.
        static constexpr int sliceMilliseconds = 4;
        layOutSlice(sliceMilliseconds);
        m_sinceSlice.start();
        // A growing last paragraph waits for setLastBlockGrowing(false).
        const int estimated = m_extents.estimatedCount();
        if (estimated == 0
            || (estimated == 1 && m_extents.firstEstimatedFrom(0) == m_extents.size() - 1
                && isHeldBack(document()->lastBlock())))
            m_sliceTimer.stop();
        deferSizeReport();
        return;
    }
    if (event->timerId() == m_sizeTimer.timerId()) {
        m_sizeTimer.stop();
        // Steady typing holds a deferred report back, never for long: the
        // scroll bar follows the layout a few times a second at least.
        static constexpr qint64 longestSizeWaitMilliseconds = 250;
        const std::chrono::milliseconds wait = inputYieldLeft();
        if (m_sizeReportDeferred && wait.count() > 0 && m_sizeHeldSince.elapsed() < longestSizeWaitMilliseconds) {
            m_sizeTimer.start(int(wait.count()), this);
            return;
        }
        m_sizeReportDeferred = false;
        reportSize();
        return;
    }
    QAbstractTextDocumentLayout::timerEvent(event);
}

void PaperDocumentLayout::fallBackToQtLayout()
{
    // Tables, lists and frames need Qt's own layout. Not from inside a change
    // report: the swap deletes this layout.
    m_fellBack = true;
    m_sliceTimer.stop();
    std::vector<std::pair<int, QPointer<QObject>>> handlers;
    for (int type = QTextFormat::UserObject; type < QTextFormat::UserObject + 4096; ++type) {
        if (QObject* handler = dynamic_cast<QObject*>(handlerForObject(type)))
            handlers.emplace_back(type, handler);
    }
    QPointer<QTextDocument> doc = document();
    const int cursor = m_cursorWidth;
    QMetaObject::invokeMethod(
        doc,
        [doc, handlers, cursor] {
            if (!doc)
                return;
            doc->setDocumentLayout(nullptr);
            QAbstractTextDocumentLayout* qtLayout = doc->documentLayout();
            for (const auto& [type, handler] : handlers) {
                if (handler)
                    qtLayout->registerHandler(type, handler);
            }
            qtLayout->setProperty("cursorWidth", cursor);
        },
        Qt::QueuedConnection);
}

// MARK: - Geometry

int PaperDocumentLayout::pageCount() const
{
    return 1;
}

QSizeF PaperDocumentLayout::documentSize() const
{
    const double height
        = contentTop() + m_extents.totalHeight() + m_geometry.border + m_geometry.padding + m_geometry.bottom;
    const double margins = 2 * (m_geometry.border + m_geometry.padding) + m_geometry.left + m_geometry.right;
    const double width = std::max(contentsWidth(), m_extents.maximumWidth()) + margins;
    return QSizeF(width, height);
}

QRectF PaperDocumentLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame() || document()->pageSize().isNull())
        return {};
    return QRectF(QPointF(0, 0), documentSize());
}

bool PaperDocumentLayout::isInStep() const
{
    // A change is reported to the document's listeners before it reaches
    // the layout; meanwhile the extents still number the blocks as before.
    return !m_needsEverything && !document()->pageSize().isNull() && document()->blockCount() == m_extents.size();
}

QRectF PaperDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!isInStep() || !block.isValid() || !block.isVisible())
        return {};
    const int number = block.blockNumber();
    if (number >= m_extents.size())
        return {};
    const QTextLayout* layout = block.layout();
    if (m_estimatedPlaces > 0) {
        // Where the blocks above are estimated, so is this one's top.
        if (m_extents.at(number).estimated || layout->lineCount() == 0)
            return QRectF(contentLeft(), blockTop(number), std::max(contentsWidth(), 0.0), m_extents.at(number).height);
    } else {
        ensureLaidOutThrough(number);
        if (layout->lineCount() == 0)
            m_extents.set(number, layOut(block));
    }
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(QPointF(contentLeft(), blockTop(number)));
    return rect;
}

PaperDocumentLayout::HitPoint PaperDocumentLayout::hitTestBlock(
    const QTextBlock& block, const QPointF& point, int& position, QTextLayout*& hit, Qt::HitTestAccuracy accuracy) const
{
    QTextLayout* layout = block.layout();
    const QPointF origin(contentLeft(), blockTop(block.blockNumber()));
    const QRectF rect = layout->boundingRect().translated(origin);
    position = block.position();
    if (point.y() < rect.top())
        return HitPoint::before;
    if (point.y() > rect.bottom()) {
        position += block.length();
        return HitPoint::after;
    }
    const QPointF inside = point - origin;
    HitPoint result = HitPoint::inside;
    hit = layout;
    int offset = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF lineRect = line.naturalTextRect();
        if (lineRect.top() > inside.y()) {
            offset = std::min(offset, line.textStart());
        } else if (lineRect.bottom() <= inside.y()) {
            offset = std::max(offset, line.textStart() + line.textLength());
        } else {
            if (lineRect.left() <= inside.x() && lineRect.right() >= inside.x())
                result = HitPoint::exact;
            // An anchor is hit over its whole width, not only its left half.
            offset = line.xToCursor(inside.x(),
                accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    position += offset;
    return result;
}

int PaperDocumentLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    const QTextDocument* doc = document();
    if (!isInStep() || m_extents.size() == 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    ensureLaidOutTo(point.y());
    const int count = m_extents.size();
    const int at = m_extents.indexAt(point.y() - contentTop());
    // The block the point falls in may reach a little above or below its
    // extent (lines taller than their advance): its neighbours are asked too.
    const int start = std::clamp(at - 1, 0, count - 1);
    const int end = std::min(at + 1, count - 1);
    QTextBlock block = doc->findBlockByNumber(start);
    int position = block.position();
    HitPoint result = HitPoint::before;
    QTextLayout* hit = nullptr;
    for (int index = start; index <= end && block.isValid(); ++index, block = block.next()) {
        if (!block.isVisible())
            continue;
        if (m_extents.at(index).estimated || block.layout()->lineCount() == 0)
            m_extents.set(index, layOut(block));
        int blockPosition = -1;
        const HitPoint blockHit = hitTestBlock(block, point, blockPosition, hit, accuracy);
        if (blockHit >= HitPoint::inside) {
            result = blockHit;
            position = blockPosition;
            break;
        }
        if (blockHit == HitPoint::before && blockPosition < position) {
            position = blockPosition;
            result = blockHit;
        } else if (blockHit == HitPoint::after && blockPosition > position) {
            position = blockPosition;
            result = blockHit;
        }
    }
    if (accuracy == Qt::ExactHit && result < HitPoint::exact)
        return -1;
    int lastPosition = doc->rootFrame()->lastPosition();
    if (hit != nullptr && !hit->preeditAreaText().isEmpty())
        lastPosition += int(hit->preeditAreaText().size());
    return std::clamp(position, 0, lastPosition);
}

// MARK: - Drawing

void PaperDocumentLayout::draw(QPainter* painter, const PaintContext& context)
{
    const QTextDocument* doc = document();
    if (!isInStep() || m_extents.size() == 0)
        return;
    const QRectF clip = context.clip;
    if (clip.isValid())
        ensureLaidOutTo(clip.bottom());
    else
        finishLayout();

    const QSizeF size = documentSize();
    const QTextFrameFormat frameFormat = doc->rootFrame()->frameFormat();
    const QBrush background = frameFormat.background();
    if (background != Qt::NoBrush) {
        const QPointF origin(m_geometry.left + m_geometry.border, m_geometry.top + m_geometry.border);
        fillBackground(painter, clip.isValid() ? clip : QRectF(QPointF(0, 0), size), background, origin);
    }
    // Text stays inside the frame's sides.
    const QRectF frameRect = QRectF(QPointF(0, 0), size).adjusted(m_geometry.left, 0, -m_geometry.right, 0);
    const QRectF textClip = clip.isValid() ? (clip & frameRect) : frameRect;

    const int count = m_extents.size();
    const int first = clip.isValid() ? std::clamp(m_extents.indexAt(clip.top() - contentTop()) - 1, 0, count - 1) : 0;
    double y = contentTop() + m_extents.offsetOf(first);
    QTextBlock block = doc->findBlockByNumber(first);
    for (int index = first; block.isValid() && index < count; ++index, block = block.next()) {
        BlockExtentTree::Extent extent = m_extents.at(index);
        if (block.isVisible() && (extent.estimated || block.layout()->lineCount() == 0)) {
            extent = layOut(block);
            m_extents.set(index, extent);
        }
        const double top = y + extent.gap;
        y = top + extent.height;
        if (!block.isVisible())
            continue;
        const QRectF bounds = block.layout()->boundingRect();
        if (clip.isValid() && top + std::min(bounds.top(), 0.0) > clip.bottom())
            break;
        // The paragraph the caret is in is likely edited next: what it looks
        // like now lets its first edit draw only the lines that changed,
        // also when the edit is reported from the paragraph's start.
        if (context.cursorPosition >= 0 && block.contains(context.cursorPosition)
            && (m_drawn.number != index || m_drawn.position != block.position()))
            m_drawn = drawnBlock(block);
        drawBlock(painter, context, block, top, textClip);
    }
}

void PaperDocumentLayout::drawBlock(
    QPainter* painter, const PaintContext& context, const QTextBlock& block, double top, const QRectF& clip) const
{
    const QTextLayout* layout = block.layout();
    const QPointF offset(0, top);
    const QRectF rect = layout->boundingRect().translated(offset + layout->position());
    const QRectF& contextClip = context.clip;
    if (contextClip.isValid() && (rect.bottom() < contextClip.y() || rect.top() > contextClip.bottom()))
        return;
    // Shaped for this paint, a long paragraph's glyphs are kept from now on
    // (see layOut).
    if (block.length() >= glyphsKeptFromCharacters && !layout->cacheEnabled())
        block.layout()->setCacheEnabled(true);

    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background != Qt::NoBrush) {
        QRectF area = rect;
        // Without wrapping the text's own width is no measure of the page.
        if (document()->pageSize().width() <= 0)
            area.setRight(documentSize().width() - m_geometry.right);
        fillBackground(painter, area, background, rect.topLeft());
    }

    QList<QTextLayout::FormatRange> selections;
    const int blockPosition = block.position();
    const int blockLength = block.length();
    for (const Selection& range : context.selections) {
        const int start = range.cursor.selectionStart() - blockPosition;
        const int end = range.cursor.selectionEnd() - blockPosition;
        if (start < blockLength && end > 0 && end > start) {
            QTextLayout::FormatRange selected;
            selected.start = start;
            selected.length = end - start;
            selected.format = range.format;
            selections.append(selected);
        } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection)
            && block.contains(range.cursor.position())) {
            // A full-width selection needs only a position: its whole line.
            const QTextLine line = layout->lineForTextPosition(range.cursor.position() - blockPosition);
            QTextLayout::FormatRange selected;
            selected.start = line.textStart();
            selected.length = line.textLength();
            if (selected.start + selected.length == blockLength - 1)
                ++selected.length;
            selected.format = range.format;
            selections.append(selected);
        }
    }

    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    layout->draw(painter, offset, selections, clip);
    const int cursor = context.cursorPosition;
    if ((cursor >= blockPosition && cursor < blockPosition + blockLength)
        || (cursor < -1 && !layout->preeditAreaText().isEmpty())) {
        const int inBlock = cursor < -1 ? layout->preeditAreaPosition() - (cursor + 2) : cursor - blockPosition;
        layout->drawCursor(painter, offset, inBlock, m_cursorWidth);
    }
    painter->setPen(pen);
}

} // namespace lumivarka
