/*
 * Draws and drives the list shown next to an "@": the sections held by the model become rows of a
 * panel laid over the text viewport, and the session moves the selection, picks or closes. A model
 * update reaches the screen through signals: the view rebuilds its rows, reapplies the selection
 * and reports its new height, and the session places the panel again. Keys come in through an
 * event filter on the text view, clicks through one on the application. Both are installed by
 * open() and removed by close(), and every way of closing a panel here runs through close().
 */
#include "inline/MentionSearchSession.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace lumivarka {

// ---- model ------------------------------------------------------------------

QList<MentionCandidate> MentionPanelModel::allCandidates() const
{
    QList<MentionCandidate> all;
    for (const MentionSection& section : m_sections)
        all.append(section.candidates);
    return all;
}

// Looks the id up afresh in the current sections, so the result is none both when nothing is
// selected and when the id is in no section.
std::optional<MentionCandidate> MentionPanelModel::selectedCandidate() const
{
    if (!m_selectedID.has_value())
        return std::nullopt;
    for (const MentionSection& section : m_sections) {
        for (const MentionCandidate& candidate : section.candidates) {
            if (candidate.id == *m_selectedID)
                return candidate;
        }
    }
    return std::nullopt;
}

void MentionPanelModel::update(const QList<MentionSection>& sections)
{
    // The selection is settled before either signal goes out, because rebuild() already calls
    // showSelection() while it handles sectionsChanged. Only the first section is looked at: when
    // it has no candidates, nothing is selected.
    m_sections = sections;
    m_selectedID.reset();
    if (!sections.isEmpty() && !sections.first().candidates.isEmpty())
        m_selectedID = sections.first().candidates.first().id;
    Q_EMIT sectionsChanged();
    Q_EMIT selectionChanged();
}

void MentionPanelModel::moveSelection(int delta)
{
    const QList<MentionCandidate> all = allCandidates();
    if (all.isEmpty())
        return;
    // Without a selection, or with an id that is not in the list, the step counts from the first
    // candidate.
    qsizetype index = 0;
    if (m_selectedID.has_value()) {
        const auto found = std::find_if(
            all.begin(), all.end(), [&](const MentionCandidate& candidate) { return candidate.id == *m_selectedID; });
        if (found != all.end())
            index = found - all.begin();
    }
    // Clamped, not wrapped. With 5 candidates, index 4 and delta 1 give min(5, 4) = 4, so the last
    // row stays selected; index 0 and delta -1 give max(0, -1) = 0.
    const qsizetype next = std::max<qsizetype>(0, std::min<qsizetype>(index + delta, all.size() - 1));
    m_selectedID = all[next].id;
    Q_EMIT selectionChanged();
}

// ---- view -------------------------------------------------------------------

namespace {

QString symbolFor(MentionKind kind)
{
    // Glyphs of the common text fonts stand in for the symbol images: each
    // kind keeps a shape of its own so rows of different kinds read apart.
    switch (kind) {
    case MentionKind::citation:
        return u"\u275D"_s;
    case MentionKind::zotero:
        return u"Z"_s;
    case MentionKind::zoteroHint:
        return u"\u24D8"_s;
    case MentionKind::figure:
        return u"\u25A3"_s;
    case MentionKind::table:
        return u"\u25A6"_s;
    case MentionKind::equation:
        return u"\u0192"_s;
    case MentionKind::supplement:
        return u"\u00A7"_s;
    case MentionKind::value:
        return u"#"_s;
    }
    // The switch has no default, so a compiler can warn when a kind is added without a glyph; this
    // return only covers a value outside the enumeration.
    return QString();
}

QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

// Plain text format keeps markup characters in a title or caption visible as typed. The Ignored
// width policy lets the layout squeeze the label below its text width, so a long text is cut
// instead of widening the row.
QLabel* oneLineLabel(const QString& text, const QFont& font, QPalette::ColorRole role, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(role);
    label->setText(text);
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

// One clickable line of the list. It holds its own copy of the candidate, so a click hands over
// what the row shows without looking anything up in the model.
class MentionRow final : public QWidget {
public:
    MentionRow(const MentionCandidate& shown, QWidget* parent)
        : QWidget(parent)
        , candidate(shown)
    {
        setObjectName(u"mentionRow"_s);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 4, 14, 4);
        row->setSpacing(8);
        auto* symbol = oneLineLabel(symbolFor(candidate.kind), systemFont(11), QPalette::PlaceholderText, this);
        symbol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The fixed width lines up the labels of all rows, however wide each glyph is.
        symbol->setFixedWidth(14);
        symbol->setAlignment(Qt::AlignCenter);
        row->addWidget(symbol);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        column->addWidget(oneLineLabel(candidate.label, systemFont(12, QFont::DemiBold), QPalette::WindowText, this));
        if (!candidate.detail.isEmpty())
            column->addWidget(oneLineLabel(candidate.detail, systemFont(10), QPalette::PlaceholderText, this));
        row->addLayout(column, 1);
        row->addSpacing(6);
        if (!candidate.trailing.isEmpty()) {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(10);
            auto* trailing = oneLineLabel(candidate.trailing, mono, QPalette::PlaceholderText, this);
            // Unlike the other labels this one asks for its own width; the label column has the
            // stretch and gives way first.
            trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            row->addWidget(trailing);
        }
    }

    std::function<void(const MentionCandidate&)> onPick;
    MentionCandidate candidate;
    bool selected = false;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onPick)
            onPick(candidate);
        // Every button is accepted, so the press does not travel on to the panel and the text
        // viewport beneath it.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.18);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 5, 5);
        painter.fillPath(path, accent);
    }
};

class SectionHeader final : public QLabel {
public:
    SectionHeader(const QString& title, QWidget* parent)
        : QLabel(title.toUpper(), parent)
    {
        setFont(systemFont(10, QFont::Bold));
        setForegroundRole(QPalette::PlaceholderText);
        setContentsMargins(10, 6, 10, 2);
    }
};

} // namespace

MentionSearchPanelView::MentionSearchPanelView(MentionPanelModel& model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
{
    setObjectName(u"mentionPanel"_s);
    // The panel is a child lying over the text; without a filled background the text would show
    // through.
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll);

    m_empty = oneLineLabel(u"No matches"_s, systemFont(12), QPalette::PlaceholderText, this);
    m_empty->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(m_empty);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* add = new QPushButton(u"+  Add reference\u2026"_s, this);
    add->setObjectName(u"mentionAddReference"_s);
    add->setFlat(true);
    // Keyboard focus has to stay in the text view, since the session reads the navigation keys
    // from there.
    add->setFocusPolicy(Qt::NoFocus);
    add->setFont(systemFont(12, QFont::Medium));
    add->setForegroundRole(QPalette::Highlight);
    add->setToolTip(u"Open the Bibliography Library to add a reference"_s);
    add->setStyleSheet(u"QPushButton { text-align: left; padding: 6px 10px; color: palette(highlight); }"_s);
    connect(add, &QPushButton::clicked, this, &MentionSearchPanelView::addReferenceRequested);
    layout->addWidget(add);

    connect(&m_model, &MentionPanelModel::sectionsChanged, this, &MentionSearchPanelView::rebuild);
    connect(&m_model, &MentionPanelModel::selectionChanged, this, &MentionSearchPanelView::showSelection);
    // The heightChanged sent by this first rebuild has no listener yet, which is why the session
    // sizes a new panel itself.
    rebuild();
}

QWidget* MentionSearchPanelView::rowFor(const QString& candidateID) const
{
    return m_rowByID.value(candidateID);
}

void MentionSearchPanelView::rebuild()
{
    m_rowByID.clear();
    // takeAt() hands over the layout item but not its widget, so both are released separately. The
    // widgets go through deleteLater() so that a row still handling an event stays valid; the
    // trailing stretch has no widget.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Starts with the list's top and bottom margins, 4 + 4. With a header of 20 and rows of 34,
    // two rows give 8 + 20 + 68 = 96, while nine give 334, which is capped at maximumListHeight,
    // 280, and scrolls.
    int listHeight = 8;
    QPointer<MentionSearchPanelView> self(this);
    for (const MentionSection& section : m_model.sections()) {
        auto* header = new SectionHeader(section.title, m_list);
        m_rows->addWidget(header);
        listHeight += header->sizeHint().height();
        for (const MentionCandidate& candidate : section.candidates) {
            // Rows are found by id, so an id that comes up again gets no second row.
            if (m_rowByID.contains(candidate.id))
                continue;
            auto* row = new MentionRow(candidate, m_list);
            row->onPick = [self](const MentionCandidate& picked) {
                if (self != nullptr)
                    Q_EMIT self->picked(picked);
            };
            m_rows->addWidget(row);
            m_rowByID.insert(candidate.id, row);
            listHeight += row->sizeHint().height();
        }
    }
    m_rows->addStretch(1);
    // Headers do not count: sections without candidates show the empty label instead of bare
    // titles.
    const bool hasRows = !m_rowByID.isEmpty();
    m_scroll->setVisible(hasRows);
    m_empty->setVisible(!hasRows);
    m_scroll->setFixedHeight(std::min(listHeight, maximumListHeight));
    // New rows start unselected, so the highlight has to be applied again after each rebuild.
    showSelection();
    adjustSize();
    Q_EMIT heightChanged(sizeHint().height());
}

void MentionSearchPanelView::showSelection()
{
    const std::optional<QString>& selected = m_model.selectedID();
    for (auto it = m_rowByID.begin(); it != m_rowByID.end(); ++it) {
        // The cast holds because rebuild() alone fills the map, and only with MentionRow widgets.
        auto* row = static_cast<MentionRow*>(it.value());
        const bool isSelected = selected.has_value() && it.key() == *selected;
        if (row->selected != isSelected) {
            row->selected = isSelected;
            row->update();
        }
    }
    if (selected.has_value()) {
        if (QWidget* row = m_rowByID.value(*selected)) {
            // The layout places new rows on the next pass; scroll once it has.
            QPointer<QScrollArea> scroll(m_scroll);
            // Another rebuild may delete the row before the timer fires, hence the guarded
            // pointers.
            QPointer<QWidget> guardedRow(row);
            m_list->adjustSize();
            scroll->ensureWidgetVisible(row, 0, 0);
            QTimer::singleShot(0, this, [scroll, guardedRow] {
                if (scroll != nullptr && guardedRow != nullptr)
                    scroll->ensureWidgetVisible(guardedRow, 0, 0);
            });
        }
    }
}

// ---- session ----------------------------------------------------------------

MentionSearchSession::MentionSearchSession(QObject* parent)
    : QObject(parent)
{
}

MentionSearchSession::~MentionSearchSession()
{
    // Uses close() and not cancel(), so no dismissed() goes out during destruction.
    close();
}

void MentionSearchSession::open(QTextEdit* textView, int anchor, int caret, QRect anchorRect)
{
    // The old panel is cancelled before the fields below are overwritten, so receivers of
    // dismissed() still see the old anchor and caret.
    if (isOpen())
        cancel();
    m_textView = textView;
    m_watched = textView;
    anchorLocation = anchor;
    expectedCaret = caret;
    editInFlight = false;
    if (textView == nullptr)
        return;
    auto* panel = new MentionSearchPanelView(m_model, textView->viewport());
    m_panel = panel;
    QPointer<MentionSearchSession> self(this);
    connect(panel, &MentionSearchPanelView::picked, this, [self](const MentionCandidate& candidate) {
        if (self != nullptr)
            self->pick(candidate);
    });
    connect(panel, &MentionSearchPanelView::heightChanged, this, [self](int height) {
        if (self != nullptr)
            self->panelHeightChanged(height);
    });
    connect(panel, &MentionSearchPanelView::addReferenceRequested, this, &MentionSearchSession::addReferenceRequested);
    // The size must be set before position(), which reads the panel's height to choose between
    // below and above.
    panel->resize(MentionSearchPanelView::panelWidth, panel->sizeHint().height());
    position(anchorRect);
    panel->show();
    panel->raise();
    textView->installEventFilter(this);
    qApp->installEventFilter(this);
    m_watchingClicks = true;
}

void MentionSearchSession::cancel()
{
    if (!isOpen())
        return;
    // Closed first, so a receiver of dismissed() finds isOpen() false and may open the session
    // again.
    close();
    Q_EMIT dismissed();
}

void MentionSearchSession::close()
{
    if (m_textView != nullptr)
        m_textView->removeEventFilter(this);
    // Tracked apart from the panel: the panel dies with the text view's viewport, but the
    // application filter would stay installed. Repeated calls to close() do nothing more.
    if (m_watchingClicks) {
        qApp->removeEventFilter(this);
        m_watchingClicks = false;
    }
    if (m_panel != nullptr) {
        MentionSearchPanelView* panel = m_panel;
        // Cleared before hide(), so that events sent while hiding already find the session closed.
        m_panel = nullptr;
        panel->hide();
        // A click on a row arrives from inside the panel: it goes once the
        // event has been handled.
        panel->deleteLater();
    }
}

void MentionSearchSession::position(QRect anchorRect)
{
    if (!isOpen() || m_textView == nullptr)
        return;
    m_anchorRect = anchorRect;
    const int height = m_panel->height() > 0 ? m_panel->height() : m_panel->sizeHint().height();
    const QRect visible = m_textView->viewport()->rect();
    const int width = MentionSearchPanelView::panelWidth;
    // In a viewport 600 wide the largest x is 600 - 340 - 12 = 248, so an anchor at 400 gives 248
    // and one at 5 gives 12. In a viewport too narrow for the panel the left margin wins.
    const int x = std::max(edgeMargin, std::min(visible.width() - width - edgeMargin, anchorRect.left()));
    int y = anchorRect.bottom() + 1 + anchorGap;
    // QRect::bottom() is the last row inside, hence the + 1. With a viewport 400 high, an anchor
    // from 300 to 319 and a panel of 150, y is 324 and would end at 474, so the panel moves up to
    // 300 - 4 - 150 = 146. If it fits neither way, it stays below.
    if (visible.bottom() + 1 < y + height) {
        const int above = anchorRect.top() - anchorGap - height;
        if (visible.top() <= above)
            y = above;
    }
    m_panel->setGeometry(x, y, width, height);
    m_placedHeight = height;
}

void MentionSearchSession::panelHeightChanged(int height)
{
    // The panel may have resized itself already: what counts is the height
    // it was placed for.
    if (!isOpen() || m_textView == nullptr || std::abs(m_placedHeight - height) <= 0)
        return;
    // Resized first because position() takes the height from the panel. A panel above the anchor
    // also needs a new top, or a changed height would cover the "@" or leave a gap.
    m_panel->resize(MentionSearchPanelView::panelWidth, height);
    position(m_anchorRect);
}

void MentionSearchSession::pick(const MentionCandidate& candidate)
{
    if (!isOpen())
        return;
    // The candidate may belong to a row of this panel; the reference stays valid for the signal
    // because close() only schedules the deletion.
    close();
    Q_EMIT picked(candidate);
}

bool MentionSearchSession::handleKey(const QKeyEvent& event)
{
    if (!isOpen())
        return false;
    // Enter on the number pad carries the keypad modifier and should act like Return. Combinations
    // with Ctrl, Alt or Meta are left to the text view.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Down:
        m_model.moveSelection(1);
        return true;
    case Qt::Key_Up:
        m_model.moveSelection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        if (const std::optional<MentionCandidate> selected = m_model.selectedCandidate()) {
            pick(*selected);
            return true;
        }
        // With nothing to pick the panel closes and the key is not taken, so Return or Tab does
        // its usual work in the text.
        cancel();
        return false;
    case Qt::Key_Escape:
        cancel();
        return true;
    default:
        return false;
    }
}

bool MentionSearchSession::eventFilter(QObject* watched, QEvent* event)
{
    // Key events of the text view pass both filters, the application's first. A key taken there
    // never reaches the second, so one press moves the selection by one step.
    if (watched == m_watched && qobject_cast<QTextEdit*>(watched) != nullptr) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Keep the window's shortcuts (Escape, Tab) off the keys the
            // panel answers while it is open.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
                || key == Qt::Key_Up || key == Qt::Key_Down) {
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && handleKey(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    // The application filter sees the presses of all widgets. The result stays false, so the click
    // that closes the panel still reaches its target.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
        handleOutsideClick(watched, event);
    return false;
}

void MentionSearchSession::handleOutsideClick(QObject* watched, QEvent* event)
{
    // A press its widget ignores is offered to the parents and comes by here again; after the
    // first cancel() this check ends the matter.
    if (!isOpen() || m_textView == nullptr)
        return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
        return;
    auto* widget = static_cast<QWidget*>(watched);
    const QPoint global = mouse->globalPosition().toPoint();
    if (widget == m_panel || m_panel->isAncestorOf(widget))
        return;
    // Also spares a press that lands within the panel's area but is delivered to another widget of
    // the same window. A different window lying over the panel counts as outside.
    if (m_panel->rect().contains(m_panel->mapFromGlobal(global)) && widget->window() == m_panel->window())
        return;
    const QWidget* viewport = m_textView->viewport();
    const bool insideText
        = widget->window() == m_textView->window() && viewport->rect().contains(viewport->mapFromGlobal(global));
    // A click in the text leaves the panel to the caret check, which closes
    // it when the click moved the caret.
    if (!insideText)
        cancel();
}

} // namespace lumivarka
