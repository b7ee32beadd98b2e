/*
 * Shows a code cell as a card: a header with language, state and buttons, the source editor, and
 * the output under it. The attachment holds the cell's state, and refreshFromAttachment() brings
 * the widgets into line with it, ending in layoutChildren(). Typing travels the other way: the
 * editor's textChanged reaches sourceChanged(), which writes the attachment, refreshes, asks for a
 * relayout and tells the editor. Heights are worked out both in sizeForWidth() and in
 * layoutChildren(), so their numbers have to change together. Runs, moves and removal are only
 * requested here, for a runner, the editor or the transient card's host to carry out.
 */
#include "elements/CodeBlockContainerView.h"

#include "editor/CodeRunProvider.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "elements/BlockElementStyle.h"
#include "elements/BoundedTextUndo.h"
#include "elements/CodeSyntaxHighlighter.h"
#include "elements/HoverFade.h"
#include "manuscript/CodeVariables.h"
#include "model/PaperNotifications.h"
#include "platform/RawEnum.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivarka {

using namespace Qt::StringLiterals;
using namespace BlockElementStyle;

namespace {

// Without a runner in the window the button says so rather than offering a
// run nobody would start.
void showRunAvailability(QToolButton& button, bool running, bool canRun)
{
    // A running cell keeps the button enabled whatever canRun says, because the same button then
    // stands for Stop.
    button.setEnabled(running || canRun);
    if (running)
        button.setToolTip(u"Stop"_s);
    else if (canRun)
        button.setToolTip(u"Run ("_s + CodeSourceTextView::runKeys().toString(QKeySequence::NativeText) + u')');
    else
        button.setToolTip(u"Not available in this window yet."_s);
}

QFont codeFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

QFont uiFont(double pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel* makeHeaderLabel(QWidget* parent, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
    // Presses pass through the label to what lies under it, so a click on header text counts as a
    // click on the card. A label whose text can be selected has to switch this off again.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QIcon themedIcon(const QString& name, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    return QIcon::fromTheme(name, widget->style()->standardIcon(fallback));
}

bool isNumberedLatex(const CodeBlockTextAttachment& cell)
{
    // Only a LaTeX cell that has been given a number counts; callers may read equationNumber
    // without a further check once this is true.
    return cell.language == ComputeLanguage::latex && cell.equationNumber.has_value();
}

int measuredTextHeight(const QString& text, const QFont& font, int width, int flags)
{
    const QFontMetrics metrics(font);
    // The height offered is practically unlimited, so that wrapped text is measured in full; half
    // the largest int leaves room for sums on the rectangle without overflow.
    return metrics.boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2), flags, text).height();
}

} // namespace

// MARK: - CodeSourceTextView

CodeSourceTextView::CodeSourceTextView(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // The editor does not scroll: the card gives it the height of its whole text, and long lines
    // wrap at the widget's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // With no document margin the text starts at the widget's edge, which is what
    // measureSourceHeight() assumes when it measures the bare text at the full width.
    document()->setDocumentMargin(0);
    setFont(codeFont(10));
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, sourceText());
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setTabChangesFocus(false);
    m_undo = new BoundedTextUndo(this, undoLimit);
}

bool CodeSourceTextView::event(QEvent* event)
{
    // Undo and Redo keys belong to the source, not to the window's menu.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent() then handles, instead of triggering a window shortcut.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

QKeySequence CodeSourceTextView::runKeys()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Return);
}

void CodeSourceTextView::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return;
    // Tested before the base class sees the key, which would otherwise handle Return as editing.
    // Further modifiers do not matter: Ctrl+Shift+Return runs too.
    if (returnKey && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        Q_EMIT runRequested();
        event->accept();
        return;
    }
    // The keys go to the bounded history rather than to QTextEdit's own undo. They are consumed in
    // a read-only source as well, where nothing is undone and the press does not travel on to a
    // parent.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (!isReadOnly()) {
            if (event->matches(QKeySequence::Undo))
                m_undo->undo();
            else
                m_undo->redo();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT exitRequested();
        event->accept();
        return;
    }
    // Only a bare arrow leaves the source. Shift+Up on the first line still extends the selection,
    // and an arrow on an inner line moves the caret as usual.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier
        && isCaretOnEdgeLine(*this, event->key() == Qt::Key_Up)) {
        Q_EMIT exitRequested();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// MARK: - CodeBlockContainerView

CodeBlockContainerView::CodeBlockContainerView(std::shared_ptr<CodeBlockTextAttachment> attachment, QWidget* parent)
    : EmbeddedElementView(attachment, parent)
    , m_attachment(std::move(attachment))
{
    setAttribute(Qt::WA_Hover);
    // Tracking delivers moves without a pressed button, which mouseMoveEvent() needs to change the
    // tooltip over the language tag.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);

    m_header = new QWidget(this);
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chipIcon = makeHeaderLabel(m_header, uiFont(9, QFont::Normal), chipIcon());
    m_chipIcon->setPixmap(themedIcon(u"utilities-terminal"_s, QStyle::SP_ComputerIcon, this).pixmap(16, 16));
    m_chipLabel = makeHeaderLabel(m_header, uiFont(9, QFont::Medium), chipTitle());
    // The title is HTML because the assigned name is set in a lighter grey. Text put into this
    // label must therefore be escaped, as refreshFromAttachment() does.
    m_chipLabel->setTextFormat(Qt::RichText);
    m_runtimeLabel = makeHeaderLabel(m_header, uiFont(7, QFont::DemiBold), runtimeText());
    m_linkIcon = makeHeaderLabel(m_header, uiFont(7, QFont::DemiBold), runtimeText());
    m_linkIcon->setText(u"🔗"_s);
    m_linkIcon->hide();
    m_linkLabel = makeHeaderLabel(m_header, uiFont(7, QFont::DemiBold), runtimeText());
    m_linkLabel->hide();
    m_statusIcon = makeHeaderLabel(m_header, uiFont(10, QFont::Bold), outputText());
    m_statusIcon->setAlignment(Qt::AlignCenter);
    m_statusIcon->hide();
    m_spinner = makeHeaderLabel(m_header, uiFont(10, QFont::Bold), outputText());
    m_spinner->setAlignment(Qt::AlignCenter);
    m_spinner->setText(u"⋯"_s);
    m_spinner->hide();
    m_staleDot = new QWidget(m_header);
    m_staleDot->setAutoFillBackground(true);
    {
        QPalette palette = m_staleDot->palette();
        palette.setColor(QPalette::Window, staleAmber());
        m_staleDot->setPalette(palette);
    }
    m_staleDot->setToolTip(u"Source changed since this value ran — Run to refresh"_s);
    m_staleDot->hide();

    // The buttons lie on the card, not in the header widget, so that the
    // header can let every other press through to the card.
    m_runButton = new CircleIconButton(this);
    connect(m_runButton, &QToolButton::clicked, this, &CodeBlockContainerView::requestRun);
    m_menuButton = new CircleIconButton(this);
    m_menuButton->setSymbol(CircleIconButton::Symbol::more);
    m_menuButton->setAccessibleName(u"Code options"_s);
    m_menuButton->setToolTip(u"Options"_s);
    m_menuFade = new HoverFade(m_menuButton);
    connect(m_menuButton, &QToolButton::clicked, this, &CodeBlockContainerView::presentMenu);
    m_expandButton = new CircleIconButton(this);
    m_expandFade = new HoverFade(m_expandButton);
    connect(m_expandButton, &QToolButton::clicked, this, &CodeBlockContainerView::toggleCollapsed);

    // Placeholders of the separator lines: the card paints the lines where
    // they stand, in the card's palette whatever the widget style.
    const auto separator = [this] {
        auto* line = new QWidget(this);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->hide();
        return line;
    };
    m_headerSeparator = separator();

    m_sourceView = new CodeSourceTextView(this);
    // The first text goes in before textChanged is connected, so loading it is not taken for an
    // edit. Resetting the history then keeps Undo from emptying a cell that has just been opened.
    m_sourceView->setPlainText(m_attachment->source);
    m_sourceView->undoHistory()->reset();
    m_highlighter = new CodeSyntaxHighlighter(m_sourceView->document(), m_attachment->language);
    connect(m_sourceView, &QTextEdit::textChanged, this, &CodeBlockContainerView::sourceChanged);
    // The keys reach this even when the source is read-only, so editability is checked here as
    // well as in requestRun(). A linked cell is read-only but still runs, as long as the view
    // itself is editable.
    connect(m_sourceView, &CodeSourceTextView::runRequested, this, [guard = QPointer(this)] {
        if (guard != nullptr && guard->isEditable())
            guard->requestRun();
    });
    connect(m_sourceView, &CodeSourceTextView::exitRequested, this, [this] { exitToText(); });

    m_outputSeparator = separator();
    m_outputText = makeHeaderLabel(this, codeFont(9), BlockElementStyle::outputText());
    m_outputText->setWordWrap(true);
    // Plain text is set outright because a QLabel otherwise guesses the format, and output that
    // looks like markup would be rendered instead of shown.
    m_outputText->setTextFormat(Qt::PlainText);
    m_outputText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Undoes the pass-through from makeHeaderLabel(), without which the mouse could not select
    // output text.
    m_outputText->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_errorLabel = makeHeaderLabel(this, codeFont(9), errorText());
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::PlainText);

    // Comes after all children exist, since the refresh touches the labels, the highlighter and
    // the plots; setEditable() then also needs both fades and the run button.
    refreshFromAttachment();
    setEditable(true);
}

CodeBlockContainerView::~CodeBlockContainerView()
{
    // The source view goes with the widget base, after this object's
    // members: nothing it emits then may reach them.
    m_sourceView->disconnect(this);
}

void CodeBlockContainerView::showCellOutput()
{
    refreshFromAttachment();
    requestRelayout();
}

void CodeBlockContainerView::loadReplacedSource()
{
    // setPlainText() emits textChanged, and the flag makes sourceChanged() ignore it: text that
    // came from the attachment must not be reported to the editor as a new edit.
    m_isLoadingSource = true;
    m_sourceView->setPlainText(m_attachment->source);
    // The history belongs to the replaced text; keeping it would let Undo bring that text back
    // into the new source.
    m_sourceView->undoHistory()->reset();
    m_isLoadingSource = false;
    refreshFromAttachment();
    requestRelayout();
}

void CodeBlockContainerView::setStale(bool stale)
{
    if (stale == m_isStale)
        return;
    m_isStale = stale;
    m_staleDot->setVisible(stale);
    update();
    layoutChildren();
}

void CodeBlockContainerView::setSourceLit(bool lit)
{
    if (!m_attachment->isCollapsed)
        return;
    m_isSourceLit = lit;
    update();
}

QString CodeBlockContainerView::chipLabelText() const
{
    // The plain form of the title, used for measuring and kept in step with the HTML that
    // refreshFromAttachment() builds. A Python cell whose last assigned name is total gives the
    // display name, a dot between spaces, and total.
    QString title = languageDisplayName(m_attachment->language);
    const QStringList names = assignedVariableNames(m_attachment->source, m_attachment->language);
    if (!names.isEmpty())
        title += u"  ·  "_s + names.constLast();
    return title;
}

QString CodeBlockContainerView::statusTip() const
{
    // isHidden() asks about the icon's own flag, so the answer is right even before the window is
    // on screen, when isVisible() would be false for all children.
    return m_statusIcon->isHidden() ? QString() : m_statusIcon->toolTip();
}

void CodeBlockContainerView::refreshFromAttachment()
{
    // The one place that copies the attachment to the widgets, and it can be called at any time.
    // The order at the end matters: plot labels are made anew, then shown or hidden with the rest,
    // and only then placed.
    const CodeBlockTextAttachment& cell = *m_attachment;
    if (isNumberedLatex(cell)) {
        m_runtimeLabel->setText(cell.equationLabel + u' ' + QString::number(*cell.equationNumber));
    } else {
        m_runtimeLabel->clear();
    }
    applyRunState();
    m_outputText->setText(shownOutputText(cell));
    m_errorLabel->setText(cell.errorText.value_or(QString()));
    const QStringList names = assignedVariableNames(cell.source, cell.language);
    // Both the display name and the assigned name are escaped before they join the markup. Of
    // several assigned names the last one is shown.
    m_chipLabel->setText(languageDisplayName(cell.language).toHtmlEscaped()
        + (names.isEmpty() ? QString()
                           : u"<span style=\"font-weight:400; color:#999999\">&nbsp;&nbsp;·&nbsp;&nbsp;"_s
                    + names.constLast().toHtmlEscaped() + u"</span>"_s));
    m_highlighter->setLanguage(cell.language);
    refreshLinkIndicator();
    applySourceEditability();
    rebuildPlotViews();
    applyVisibility();
    layoutChildren();
}

void CodeBlockContainerView::applyRunState()
{
    const CodeRunState state = runState(*m_attachment);
    // Only a running cell offers Stop; a queued one keeps the play symbol and is told apart by its
    // status icon.
    const bool running = state == CodeRunState::running;
    m_runButton->setSymbol(running ? CircleIconButton::Symbol::stop : CircleIconButton::Symbol::play);
    m_runButton->setAccessibleName(running ? u"Stop"_s : u"Run code cell"_s);
    showRunAvailability(*m_runButton, running, canRun());
    m_spinner->setVisible(running);
    const auto showStatus = [this](const QString& symbol, const QColor& tint, const QString& tip) {
        m_statusIcon->setText(symbol);
        QPalette palette = m_statusIcon->palette();
        palette.setColor(QPalette::WindowText, tint);
        m_statusIcon->setPalette(palette);
        m_statusIcon->setToolTip(tip);
        m_statusIcon->setAccessibleName(tip);
        m_statusIcon->show();
    };
    switch (state) {
    case CodeRunState::running:
    // The spinner and the status icon share one place in the header, so the icon has to go while
    // the cell runs. An idle cell shows neither.
    case CodeRunState::idle:
        m_statusIcon->hide();
        break;
    case CodeRunState::queued:
        showStatus(u"◷"_s, grey(0.6), u"Waiting to run"_s);
        break;
    case CodeRunState::succeeded:
        showStatus(u"✓"_s, QColor(52, 199, 89), u"Ran successfully"_s);
        break;
    case CodeRunState::failed:
        showStatus(u"!"_s, QColor(255, 69, 58), u"Error — see output below"_s);
        break;
    case CodeRunState::edited:
        showStatus(u"↻"_s, QColor(255, 159, 10), u"Edited since last run — run again to update"_s);
        break;
    }
}

void CodeBlockContainerView::refreshLinkIndicator()
{
    const CodeBlockTextAttachment& cell = *m_attachment;
    if (!cell.linkedFileName.has_value()) {
        m_linkIcon->hide();
        m_linkLabel->hide();
        return;
    }
    const QString& name = *cell.linkedFileName;
    const QColor colour = cell.linkedFileChangedOnDisk ? staleAmber() : runtimeText();
    // Icon and name get the same colour and tooltip: amber once the file has changed on disk, the
    // quiet runtime grey otherwise.
    for (QLabel* label : {m_linkIcon, m_linkLabel}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        label->setToolTip(cell.linkedFileChangedOnDisk
                ? name + u" changed on disk — Run uses the file; Update from File syncs the cell"_s
                : u"Linked to "_s + name + u" — the file is the source of truth on this computer"_s);
        label->show();
    }
    // The cut is made in the middle, so that the start of the name and its extension stay
    // readable. layoutChildren() uses the same limit of 140 for the label's width.
    m_linkLabel->setText(QFontMetrics(m_linkLabel->font()).elidedText(name, Qt::ElideMiddle, 140));
}

void CodeBlockContainerView::applySourceEditability()
{
    const bool linked = m_attachment->linkedFileName.has_value();
    m_sourceView->setReadOnly(!m_isEditable || linked);
    // setReadOnly() picks interaction flags of its own, so these are set after it. A read-only
    // source still allows selecting by mouse and keyboard, and thus copying.
    m_sourceView->setTextInteractionFlags(m_sourceView->isReadOnly()
            ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
            : Qt::TextEditorInteraction);
    m_sourceView->setToolTip(linked
            ? u"Linked to "_s + *m_attachment->linkedFileName + u" — edit the file itself, or Unlink to edit here"_s
            : QString());
}

void CodeBlockContainerView::rebuildPlotViews()
{
    // The old labels go before the new images come in. m_images and m_plotViews are filled in the
    // same order, and layoutChildren() relies on equal indexes to pair them.
    qDeleteAll(m_plotViews);
    m_plotViews.clear();
    m_images = displayedImages(*m_attachment);
    // A LaTeX cell's picture is its formula in one ink, at twice its size in
    // points: shown at its own size, in the card's output colour.
    if (m_attachment->language == ComputeLanguage::latex) {
        for (QImage& image : m_images) {
            // SourceIn needs an alpha channel to work on: the fill takes over the colour
            // everywhere but keeps each pixel's opacity, so the smooth edges of the glyphs
            // survive.
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter ink(&image);
            ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ink.fillRect(image.rect(), outputText());
            ink.end();
            // A picture of 200 by 100 pixels now counts as 100 by 50, the size that
            // deviceIndependentSize() gives to the measuring and the layout.
            image.setDevicePixelRatio(2);
        }
    }
    for (const QImage& image : std::as_const(m_images)) {
        auto* view = new QLabel(this);
        view->setScaledContents(true);
        view->setPixmap(QPixmap::fromImage(image));
        // A press on a plot goes to the card, which can start a block drag from it.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_plotViews.append(view);
    }
}

void CodeBlockContainerView::applyVisibility()
{
    const CodeBlockTextAttachment& cell = *m_attachment;
    const bool collapsed = cell.isCollapsed;
    // In a transient card the same button means Done; toggleCollapsed() makes the matching choice
    // and emits transientDone() instead of folding.
    if (m_isTransient) {
        m_expandButton->setSymbol(CircleIconButton::Symbol::checkmark);
        m_expandButton->setAccessibleName(u"Done"_s);
        m_expandButton->setToolTip(u"Done"_s);
    } else {
        m_expandButton->setSymbol(
            collapsed ? CircleIconButton::Symbol::chevronDown : CircleIconButton::Symbol::chevronUp);
        m_expandButton->setAccessibleName(collapsed ? u"Expand"_s : u"Collapse"_s);
        m_expandButton->setToolTip(collapsed ? u"Show code"_s : u"Hide code"_s);
    }
    // The output's parts are decided one by one: a queued cell with no output yet has the
    // separator line but neither text nor error.
    const bool output = hasOutputArea(cell);
    m_headerSeparator->setVisible(!collapsed);
    m_sourceView->setVisible(!collapsed);
    m_outputSeparator->setVisible(!collapsed && output);
    m_outputText->setVisible(!collapsed && !shownOutputText(cell).isEmpty());
    m_errorLabel->setVisible(!collapsed && cell.errorText.has_value());
    for (QLabel* plot : std::as_const(m_plotViews))
        plot->setVisible(!collapsed);
    // Stands outside the collapsed test because the number sits in the header, which stays visible
    // when the cell is folded.
    m_runtimeLabel->setVisible(isNumberedLatex(cell));
}

int CodeBlockContainerView::measureSourceHeight(int width) const
{
    QString text = m_sourceView->toPlainText();
    // An empty source is measured as one space, which gives it the height of a line; the floor of
    // 22 applies to short lines as well.
    if (text.isEmpty())
        text = u" "_s;
    const int height = measuredTextHeight(text, m_sourceView->font(), width, Qt::TextWrapAnywhere);
    return std::max(height, 22);
}

int CodeBlockContainerView::measureOutputHeight(int width) const
{
    const CodeBlockTextAttachment& cell = *m_attachment;
    if (!hasOutputArea(cell))
        return 0;
    // The 21 makes room for what layoutChildren() puts above the first item, sectionGap and then
    // 11 more. A text 30 high therefore gives 30 + 6 + 21 = 57, the 6 being the gap after each
    // item.
    int height = 21;
    if (const QString shown = shownOutputText(cell); !shown.isEmpty())
        height = measuredTextHeight(shown, m_outputText->font(), width, Qt::TextWrapAnywhere) + 6 + 21;
    for (const QImage& image : m_images) {
        if (image.width() > 0) {
            const QSizeF size = image.deviceIndependentSize();
            // Plots shrink to the width but are not enlarged: one of 800 by 600 in a width of 400
            // adds 300 + 6, while one of 200 by 100 adds 100 + 6.
            const double scale = std::min(double(width) / size.width(), 1.0);
            height += int(std::lround(size.height() * scale)) + 6;
        } else {
            // The frame of 120 that layoutChildren() gives an image without a width, plus the gap
            // of 6.
            height += 126;
        }
    }
    if (cell.errorText.has_value()) {
        // An empty message still means a failed run, so it takes the height of one line instead of
        // none.
        const QString error = cell.errorText->isEmpty() ? u" "_s : *cell.errorText;
        height += measuredTextHeight(error, m_errorLabel->font(), width, Qt::TextWordWrap) + 6;
    }
    return height;
}

QSize CodeBlockContainerView::sizeForWidth(int width) const
{
    // A folded cell is just its header. This is answered ahead of the cache, which holds only
    // sizes of the open card, one width at a time.
    if (m_attachment->isCollapsed)
        return QSize(width, headerHeight);
    if (m_cachedMeasuredSize.has_value() && m_cachedMeasuredSize->first == width)
        return m_cachedMeasuredSize->second;
    // The floor of 40 keeps text measurable in a very narrow column; layoutChildren() applies the
    // same one, so both wrap at the same width.
    const int inner = std::max(width - 2 * padding, 40);
    const int source = measureSourceHeight(inner);
    const int output = measureOutputHeight(inner);
    // The source starts at 42, and 14 is left under the last part. With the least source height of
    // 22 and no output the card is 22 + 42 + 14 = 78 high; an output of 57 makes it 135.
    const QSize size(width, std::max(output + (source + 42) + 14, 70));
    m_cachedMeasuredSize = std::pair(width, size);
    return size;
}

void CodeBlockContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CodeBlockContainerView::layoutChildren()
{
    const int W = width();
    const CodeBlockTextAttachment& cell = *m_attachment;
    m_header->setGeometry(0, 0, W, headerHeight);
    m_chipIcon->setGeometry(padding, 8, 16, 16);
    // QRect::right() is the last pixel inside, hence the extra 1; the title begins 8 after the 16
    // wide icon.
    const int chipX = m_chipIcon->geometry().right() + 1 + 8;
    // The header is filled from the right: run, fold and menu buttons with gaps of 6, then the
    // status place, then the stale dot. Each position depends on the one before, so the order of
    // these lines must stay.
    m_runButton->setGeometry(W - padding - circleSize, 5, circleSize, circleSize);
    m_expandButton->setGeometry(m_runButton->x() - 6 - circleSize, 5, circleSize, circleSize);
    m_menuButton->setGeometry(m_expandButton->x() - 6 - circleSize, 5, circleSize, circleSize);
    const int statusX = m_menuButton->x() - 22;
    m_statusIcon->setGeometry(statusX, 8, 16, 16);
    m_spinner->setGeometry(statusX, 8, 16, 16);
    m_staleDot->setGeometry(statusX - 12, 13, 6, 6);
    // W cancels out later: the title's room, W - chipX - reserved, is statusX - 8 - chipX. With
    // statusX 300 and chipX 40 it is 252.
    const int reserved = W - statusX + 8;
    const int titleWidth = QFontMetrics(m_chipLabel->font()).horizontalAdvance(chipLabelText()) + 4;
    if (isNumberedLatex(cell)) {
        // The equation label keeps its full width and the title gives way, down to nothing. Of the
        // 12 set aside, 7 is the gap between the two and 5 stays free.
        const int runtimeWidth = m_runtimeLabel->sizeHint().width();
        const int chipWidth = std::min(std::max(W - chipX - reserved - runtimeWidth - 12, 0), titleWidth);
        m_chipLabel->setGeometry(chipX, 8, chipWidth, 16);
        m_runtimeLabel->setGeometry(chipX + chipWidth + 7, 8, runtimeWidth, 16);
    } else if (cell.linkedFileName.has_value()) {
        const int nameWidth = std::min(QFontMetrics(m_linkLabel->font()).horizontalAdvance(*cell.linkedFileName), 140);
        // The 15 is the link icon's 11 and the 4 between it and the name, and the 7 is the gap
        // after the title. The last 12 stay free before the space reserved for the status.
        const int chipWidth = std::min(std::max(W - chipX - reserved - (15 + nameWidth) - 7 - 12, 0), titleWidth);
        m_chipLabel->setGeometry(chipX, 8, chipWidth, 16);
        m_linkIcon->setGeometry(chipX + chipWidth + 7, 10, 11, 11);
        m_linkLabel->setGeometry(m_linkIcon->geometry().right() + 1 + 4, 9, nameWidth, 14);
    } else {
        m_chipLabel->setGeometry(chipX, 8, std::max(W - chipX - reserved, 0), 16);
    }
    // The parts below the header are hidden while folded, so their frames may stay as they were;
    // opening the cell goes through a refresh, which places them again.
    if (cell.isCollapsed)
        return;
    m_headerSeparator->setGeometry(0, headerHeight, W, 1);
    const int inner = std::max(W - 2 * padding, 40);
    const int source = measureSourceHeight(inner);
    m_sourceView->setGeometry(padding, 42, inner, source);
    if (!hasOutputArea(cell))
        return;
    // From here y runs down the card: each part is placed at y and moves it on by its height and
    // 6. The steps mirror measureOutputHeight(), and a part added to one has to be added to the
    // other.
    int y = 42 + source + sectionGap;
    m_outputSeparator->setGeometry(padding, y, inner, 1);
    y += 11;
    if (const QString shown = shownOutputText(cell); !shown.isEmpty()) {
        const int height = measuredTextHeight(shown, m_outputText->font(), inner, Qt::TextWrapAnywhere);
        m_outputText->setGeometry(padding, y, inner, height);
        y += height + 6;
    }
    // Both lengths are tested so that neither list is read past its end.
    for (qsizetype i = 0; i < m_images.size() && i < m_plotViews.size(); ++i) {
        const QImage& image = m_images.at(i);
        QRect frame(padding, y, inner, 120);
        if (image.width() > 0) {
            const QSizeF size = image.deviceIndependentSize();
            const double scale = std::min(double(inner) / size.width(), 1.0);
            frame = QRect(padding, y, int(size.width() * scale), int(std::lround(size.height() * scale)));
        }
        m_plotViews.at(i)->setGeometry(frame);
        y += frame.height() + 6;
    }
    if (cell.errorText.has_value()) {
        const QString error = cell.errorText->isEmpty() ? u" "_s : *cell.errorText;
        m_errorLabel->setGeometry(
            padding, y, inner, measuredTextHeight(error, m_errorLabel->font(), inner, Qt::TextWordWrap));
    }
}

void CodeBlockContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in on each side puts the 1 wide border on whole pixels and inside the widget,
    // so it stays crisp and is not cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, codeBackground());
    QColor border = codeBorder();
    // Stale wins over lit when both are set, because only one border colour can show.
    if (m_isStale)
        border = staleAmber();
    else if (m_isSourceLit)
        border = palette().color(QPalette::Active, QPalette::Highlight);
    // The separator widgets draw nothing themselves. Their geometry and hidden flag tell the card
    // where a line belongs, and the lines go down before the border so that it stays on top.
    for (const QWidget* line : {m_headerSeparator, m_outputSeparator}) {
        if (!line->isHidden())
            painter.fillRect(line->geometry(), BlockElementStyle::separator());
    }
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

void CodeBlockContainerView::setEditable(bool editable)
{
    m_isEditable = editable;
    m_runButton->setVisible(editable);
    m_expandFade->set(m_isHovered);
    m_menuFade->set(m_isHovered);
    // Runs after m_isEditable has changed, since it works out the source's read-only state from
    // that and from the file link.
    applySourceEditability();
}

void CodeBlockContainerView::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    m_expandFade->fade(true);
    m_menuFade->fade(true);
    QWidget::enterEvent(event);
}

void CodeBlockContainerView::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    m_expandFade->fade(false);
    m_menuFade->fade(false);
    QWidget::leaveEvent(event);
}

void CodeBlockContainerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Remembers where the press began, for mouseReleaseEvent() to decide whether it was a click on
    // the header.
    m_pressedOnHeader = event->position().y() < headerHeight;
    // A transient card is not a block that can be dragged, and a running cell stays where it is,
    // as canMove() also has it.
    if (m_isEditable && !m_isTransient && !m_attachment->isRunning)
        armBlockDrag(event->globalPosition().toPoint());
    event->accept();
}

void CodeBlockContainerView::mouseMoveEvent(QMouseEvent* event)
{
    const bool onTag = offersLanguageTag() && languageTagRect().contains(event->position().toPoint());
    setToolTip(onTag ? u"Language — click to switch"_s : QString());
    if ((event->buttons() & Qt::LeftButton) && continueBlockDrag(event->globalPosition().toPoint())) {
        // Once the press has become a drag, its release over the header must not fold the cell or
        // open the language menu.
        m_pressedOnHeader = false;
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CodeBlockContainerView::mouseReleaseEvent(QMouseEvent* event)
{
    disarmBlockDrag();
    // A click has to begin and end in the header with the left button. A press in the header that
    // is let go over the source does nothing.
    const bool click = m_pressedOnHeader && event->button() == Qt::LeftButton && event->position().y() < headerHeight;
    m_pressedOnHeader = false;
    // The language tag switches the language, as its tooltip says; the
    // rest of the header folds the cell.
    if (click && offersLanguageTag() && languageTagRect().contains(event->position().toPoint()))
        presentLanguageMenu();
    else if (click)
        toggleCollapsed();
    event->accept();
}

void CodeBlockContainerView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_isEditable)
        presentMenu();
    // Accepted in a read-only view too, so that the event does not go on to the parent and open a
    // menu there.
    event->accept();
}

void CodeBlockContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on showing rather than in the constructor, because the coordinator is looked up from
    // where the view sits, and that may not be settled when the view is made.
    followRunAvailability();
    if (!m_attachment->wantsInitialFocus)
        return;
    // The wish is used up before the focus moves, so that showing the view again later does not
    // pull the caret back. The cell is opened first because a hidden editor cannot take the focus.
    m_attachment->wantsInitialFocus = false;
    expandIfCollapsed();
    m_sourceView->setFocus(Qt::OtherFocusReason);
}

void CodeBlockContainerView::expandIfCollapsed()
{
    if (!m_attachment->isCollapsed)
        return;
    m_attachment->isCollapsed = false;
    refreshFromAttachment();
    requestRelayout();
}

void CodeBlockContainerView::setTransient(bool transient)
{
    m_isTransient = transient;
    applyVisibility();
}

void CodeBlockContainerView::toggleCollapsed()
{
    if (m_isTransient) {
        Q_EMIT transientDone();
        return;
    }
    m_attachment->isCollapsed = !m_attachment->isCollapsed;
    m_cachedMeasuredSize.reset();
    refreshFromAttachment();
    requestRelayout();
}

bool CodeBlockContainerView::focusPrimaryField()
{
    // Opens a folded cell first, as its hidden source could not take the focus, and then puts the
    // caret at the very start.
    expandIfCollapsed();
    m_sourceView->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = m_sourceView->textCursor();
    cursor.setPosition(0);
    m_sourceView->setTextCursor(cursor);
    return true;
}

CodeRunProvider* CodeBlockContainerView::runner() const
{
    // Looked up afresh on each call and not kept, because the window's runner can change. Any
    // missing link on the way, coordinator or controller, gives null, which canRun() reads as no
    // runner.
    const MarkdownTextViewCoordinator* coordinator = enclosingCoordinator(this);
    const EditorController* controller = coordinator != nullptr ? coordinator->controller() : nullptr;
    return controller != nullptr ? controller->providers().get<CodeRunProvider>() : nullptr;
}

bool CodeBlockContainerView::canRun() const
{
    return runner() != nullptr;
}

// The window's runner may come and go after the view is made (a runtime
// starting, the window's set-up finishing): the button follows it.
void CodeBlockContainerView::followRunAvailability()
{
    const MarkdownTextViewCoordinator* coordinator = enclosingCoordinator(this);
    EditorController* controller = coordinator != nullptr ? coordinator->controller() : nullptr;
    // The view can be shown many times; the kept connection makes sure that providersChanged is
    // connected only once.
    if (controller != nullptr && !m_runAvailability) {
        m_runAvailability = connect(&controller->providers(), &EditorProviderRegistry::providersChanged, this,
            [this] { showRunAvailability(*m_runButton, m_attachment->isRunning, canRun()); });
    }
    showRunAvailability(*m_runButton, m_attachment->isRunning, canRun());
}

void CodeBlockContainerView::requestRun()
{
    if (!m_isEditable)
        return;
    if (CodeRunProvider* runs = runner())
        runs->runCell(m_attachment, CellRunRequest::toggle);
}

void CodeBlockContainerView::sourceChanged()
{
    if (m_isLoadingSource)
        return;
    const QString text = m_sourceView->toPlainText();
    // QTextEdit emits textChanged for formatting as well, which the highlighter applies. Without
    // this comparison a mere recolouring would count as an edit, and the refresh below could set
    // off another round.
    if (text == m_attachment->source)
        return;
    // Must come before the calls below: the run state, the title and the measured height are all
    // read from the new source. This is where a succeeded cell turns into an edited one.
    m_attachment->source = text;
    applyRunState();
    // The kept size was measured from the old text, so it goes before the relayout asks for a new
    // one.
    m_cachedMeasuredSize.reset();
    refreshFromAttachment();
    requestRelayout();
    requestOfEditor(ElementAction::codeSourceEdited);
}

bool CodeBlockContainerView::setLanguage(const QString& languageRaw)
{
    const std::optional<ComputeLanguage> language = enumFromRawValue<ComputeLanguage>(languageRaw);
    // False means that nothing changed: the raw value names no known language, or it is the
    // current one. Choosing the ticked item in the language menu therefore does not reach the
    // editor.
    if (!language.has_value() || *language == m_attachment->language)
        return false;
    m_attachment->language = *language;
    refreshFromAttachment();
    requestOfEditor(ElementAction::codeSourceEdited);
    return true;
}

bool CodeBlockContainerView::canMove(bool up) const
{
    if (m_attachment->isRunning)
        return false;
    const PaperColumnTextView* textView = enclosingTextView(this);
    if (textView == nullptr)
        return false;
    const QTextDocument& document = *textView->document();
    const std::optional<int> location = attachmentRange(document, m_attachment.get());
    if (!location.has_value())
        return false;
    const QTextBlock block = document.findBlock(*location);
    // The cell's paragraph decides. In the first of three paragraphs the position is 0, so up is
    // refused and down is allowed; in the last there is no next block, so only up remains.
    return up ? block.position() > 0 : block.next().isValid();
}

std::unique_ptr<QMenu> CodeBlockContainerView::makeMenu()
{
    // The caller owns the menu, which has no parent. A read-only view gets an empty one, and
    // presentMenu() then shows nothing.
    auto menu = std::make_unique<QMenu>();
    if (!m_isEditable)
        return menu;
    const CodeBlockTextAttachment& cell = *m_attachment;
    const bool latex = cell.language == ComputeLanguage::latex;

    if (!m_isTransient)
        addLanguageItems(menu->addMenu(u"Language"_s));
    // An item whose request nobody in the window would act on shows
    // disabled, saying so, rather than doing nothing.
    const MarkdownTextViewCoordinator* host = enclosingCoordinator(this);
    const EditorController* controller = host != nullptr ? host->controller() : nullptr;
    const auto offerIf = [menu = menu.get()](QAction* item, bool handled) {
        item->setEnabled(handled);
        if (!handled)
            item->setToolTip(u"Not available in this window yet."_s);
        // QMenu hides its actions' tooltips unless told otherwise, and the reason for a disabled
        // item would never be seen.
        menu->setToolTipsVisible(true);
        return item;
    };
    // Asked while the menu is being built, so the items reflect the effects registered at that
    // moment.
    const auto handledHere = [controller](ElementAction action) {
        return controller != nullptr && controller->providers().effect(action) != nullptr;
    };
    if (!latex && !m_isTransient) {
        const auto addRequest = [&](QMenu* into, const QString& text, ElementAction action) {
            QAction* item = offerIf(into->addAction(text), handledHere(action));
            connect(item, &QAction::triggered, this, [this, action] { requestOfEditor(action); });
        };
        addRequest(menu.get(), u"Manage Packages…"_s, ElementAction::codeManagePackages);
        addRequest(menu.get(), u"Attach Data File…"_s, ElementAction::codeAttachData);
        if (cell.linkedFileName.has_value()) {
            QMenu* script = menu->addMenu(u"Script: "_s + *cell.linkedFileName);
            // The submenu needs its own setting, as offerIf() turns tooltips on for the outer menu
            // only.
            script->setToolTipsVisible(true);
            addRequest(script, u"Update from File Now"_s, ElementAction::codeUpdateFromScript);
            addRequest(script, u"Open in External Editor"_s, ElementAction::codeOpenScript);
            addRequest(script, u"Reveal in File Manager"_s, ElementAction::codeRevealScript);
            script->addSeparator();
            addRequest(script, u"Unlink — Edit in Document"_s, ElementAction::codeUnlinkScript);
        } else {
            addRequest(menu.get(), u"Link Script File…"_s, ElementAction::codeLinkScript);
        }
        if (host != nullptr && host->hasDataFiles())
            addRequest(menu.get(), u"Manage Files…"_s, ElementAction::codeManageDataFiles);
    }
    if (!cell.outputImageData.isEmpty()) {
        connect(offerIf(menu->addAction(u"Use Output as Figure"_s), handledHere(ElementAction::codeUseFigure)),
            &QAction::triggered, this, [this] { requestOfEditor(ElementAction::codeUseFigure); });
    }
    QAction* up = menu->addAction(u"Move Up"_s);
    up->setShortcut(QKeySequence(Qt::AltModifier | Qt::ControlModifier | Qt::Key_Up));
    up->setEnabled(canMove(true));
    connect(up, &QAction::triggered, this, [this] { requestOfEditor(ElementAction::moveUp); });
    QAction* down = menu->addAction(u"Move Down"_s);
    down->setShortcut(QKeySequence(Qt::AltModifier | Qt::ControlModifier | Qt::Key_Down));
    down->setEnabled(canMove(false));
    connect(down, &QAction::triggered, this, [this] { requestOfEditor(ElementAction::moveDown); });
    menu->addSeparator();
    // A transient card has its host take it away through the signal; any other cell is removed by
    // the editor.
    connect(menu->addAction(u"Delete Code Cell"_s), &QAction::triggered, this, [this] {
        if (m_isTransient)
            Q_EMIT transientDeleteRequested();
        else
            requestOfEditor(ElementAction::codeRemove);
    });
    return menu;
}

void CodeBlockContainerView::addLanguageItems(QMenu* menu)
{
    for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r, ComputeLanguage::latex}) {
        QAction* item = menu->addAction(languageDisplayName(language));
        item->setCheckable(true);
        item->setChecked(language == m_attachment->language);
        item->setData(rawValue(language));
        // The raw value is captured by copy, since the loop variable is gone by the time an item
        // is chosen. With the view as context, the connection ends when the view does.
        connect(item, &QAction::triggered, this, [this, raw = rawValue(language)] { setLanguage(raw); });
    }
}

QRect CodeBlockContainerView::languageTagRect() const
{
    // The tag is the icon and the language's name, not the label's whole
    // width: the rest of the header, the assigned name included, folds.
    const QRect label = m_chipLabel->geometry();
    // The same allowance of 4 as for the title's width in layoutChildren(). The result is cut to
    // the label, so in a narrow header the tag does not reach past the text that is shown.
    const int nameWidth
        = QFontMetrics(m_chipLabel->font()).horizontalAdvance(languageDisplayName(m_attachment->language)) + 4;
    const QRect name(label.topLeft(), QSize(std::min(nameWidth, label.width()), label.height()));
    // The icon and the label are placed in the header's coordinates; the shift brings the tag into
    // the card's, in which mouse positions arrive.
    return m_chipIcon->geometry().united(name).translated(m_header->pos());
}

bool CodeBlockContainerView::offersLanguageTag() const
{
    return m_isEditable && !m_isTransient && !m_attachment->isRunning;
}

// Menus opened from a press pop up without a loop of their own: a nested
// loop under a mouse handler leaves the press unfinished until the menu
// closes, and the view may be gone by then.
void CodeBlockContainerView::presentLanguageMenu()
{
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, and as a child of the view it also goes if the view is
    // destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addLanguageItems(menu);
    menu->popup(mapToGlobal(languageTagRect().bottomLeft() + QPoint(0, 2)));
}

void CodeBlockContainerView::presentMenu()
{
    std::unique_ptr<QMenu> menu = makeMenu();
    if (menu->actions().isEmpty())
        return;
    // QRect::bottom() is the last row inside the button, so 1 more is its lower edge and the menu
    // opens 2 below that.
    const QPoint below(m_menuButton->x(), m_menuButton->geometry().bottom() + 1 + 2);
    // Ownership passes from the pointer to the menu itself, which is deleted on closing; it has to
    // outlive this call, because popup() returns at once.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(mapToGlobal(below));
}

QString CodeBlockContainerView::findableText() const
{
    return m_sourceView->toPlainText();
}

bool CodeBlockContainerView::revealFindRange(TextRange range)
{
    const int length = int(m_sourceView->toPlainText().size());
    // Checked against the text as it is now, since the range may come from an earlier search. In a
    // text of 10 characters, 8 with length 3 ends at 11 and is refused, while 8 with length 2 is
    // accepted.
    if (range.location < 0 || range.length < 0 || range.location + range.length > length)
        return false;
    expandIfCollapsed();
    QTextCursor cursor = m_sourceView->textCursor();
    cursor.setPosition(int(range.location));
    // The anchor stays at the start and the caret goes to the end, so the match is selected. Focus
    // is not moved here; findFocusWidget() names the widget for that.
    cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    m_sourceView->setTextCursor(cursor);
    return true;
}

QWidget* CodeBlockContainerView::findFocusWidget() const
{
    return m_sourceView;
}

} // namespace lumivarka
