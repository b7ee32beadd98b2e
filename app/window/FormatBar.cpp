/*
 * Builds the strip of formatting controls and keeps it in step with the editor. A table of
 * controls drives construction, and a click travels as a control number to send(), which turns it
 * into an editor command or opens the citation picker. The buttons do not change their own look on
 * a click: the controller's change signals lead to refresh(), which reads the editor's state again
 * and pushes it into them. The picker is a popup built anew for each opening; closing it deletes
 * it, and its destruction hands the keyboard focus back.
 */
#include "app/window/FormatBar.h"

#include "bibliography/CitationPickerList.h"
#include "document/PaperContent.h"
#include "editor/CaretPopupPlace.h"
#include "editor/EditorController.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The strings are plain pointers, so an entry does not own its text; the table below fills them
// with literals.
struct ControlInfo {
    FormatBar::Control control;
    const char* icon; // freedesktop icon name
    const char16_t* glyph; // drawn when the icon theme lacks the icon
    const char16_t* help;
    const char16_t* accessible; // none: the help text
    bool toggle;
};

// The order matters: buttons are appended in table order and later looked up by int(control), so
// an entry's position must equal the numeric value of its Control. Moving a row without the
// enumerator would make refresh() and button() address the wrong button.
constexpr ControlInfo controls[] = {
    {FormatBar::Control::bold, "format-text-bold", u"B", u"Bold (Ctrl+B)", nullptr, true},
    {FormatBar::Control::italic, "format-text-italic", u"I", u"Italic (Ctrl+I)", nullptr, true},
    {FormatBar::Control::underline, "format-text-underline", u"U", u"Underline (Ctrl+U)", nullptr, true},
    {FormatBar::Control::bulletList, "format-list-unordered", u"\u2022\u2261",
        u"Bulleted list (Shift+Ctrl+7) — or type “- ” on a new line", nullptr, true},
    {FormatBar::Control::numberedList, "format-list-ordered", u"1\u2261",
        u"Numbered list (Shift+Ctrl+9) — or type “1. ” on a new line", nullptr, true},
    {FormatBar::Control::quote, "format-quote", u"\u201C", u"Block quote (Shift+Ctrl+’) — or type “> ” on a new line",
        nullptr, true},
    {FormatBar::Control::insertReference, "insert-reference", u"@",
        u"Insert reference (Ctrl+Alt+C) — or type @ in the text", u"Insert reference", false},
    {FormatBar::Control::insertFigure, "insert-image", u"\u25A3", u"Insert a figure", u"Insert a figure", false},
    {FormatBar::Control::insertTable, "insert-table", u"\u25A6", u"Insert a table", u"Insert a table", false},
    {FormatBar::Control::insertCodeCell, "text-x-script", u"</>",
        u"Insert a code cell — click its language tag to switch to R or LaTeX", u"Insert a code cell", false},
    {FormatBar::Control::comment, "mail-message-new", u"\u2709", u"Comment on selection (Ctrl+Alt+M)",
        u"Comment on selection", false},
};

// One 30 by 24 icon button; a toggle draws its active state in the accent
// colour on a tinted capsule, also while disabled.
class BarButton final : public QAbstractButton {
public:
    // The button keeps a reference to its entry, not a copy, so `info` must outlive it. The
    // entries of `controls` do, being static.
    BarButton(const ControlInfo& info, QWidget* parent)
        : QAbstractButton(parent)
        , m_info(info)
        , m_icon(QIcon::fromTheme(QString::fromLatin1(info.icon)))
    {
        const QString help = QString::fromUtf16(info.help);
        setToolTip(help);
        setAccessibleName(info.accessible != nullptr ? QString::fromUtf16(info.accessible) : help);
        // A click must not take the keyboard focus from the text, or typing after Bold would no
        // longer reach the paper.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(30, 24);
    }

    bool active() const { return m_active; }
    void setActive(bool active)
    {
        // refresh() sets all the buttons on any change in the editor; leaving early spares a
        // repaint of those whose state stayed the same.
        if (m_active == active)
            return;
        m_active = active;
        update();
    }
    // The insert buttons dim on their own condition, not on being disabled.
    void setDimmed(bool dimmed)
    {
        if (m_dimmed == dimmed)
            return;
        m_dimmed = dimmed;
        update();
    }

protected:
    // Painting looks at the active and dimmed flags and not at isEnabled(), so a button that is
    // disabled without being dimmed looks the same as an enabled one.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = PlatformColors::controlAccentColor();
        if (m_active) {
            QPainterPath capsule;
            // A radius of half the height makes the ends fully round: 12 at the fixed height of
            // 24.
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(capsule, PlatformColors::withAlpha(accent, 0.18));
        }
        // Active wins over dimmed: an active button has the full accent colour even while dimmed,
        // and the 0.3 or 0.8 strength applies to inactive ones.
        const QColor colour
            = m_active ? accent : PlatformColors::withAlpha(PlatformColors::labelColor(), m_dimmed ? 0.3 : 0.8);
        if (!m_icon.isNull()) {
            // An icon from the theme keeps its own colours and takes over just the strength of
            // `colour`; its active state shows through the capsule behind it. The 16 by 16 square
            // is centred, at (7, 4) in a 30 by 24 button.
            painter.setOpacity(colour.alphaF());
            m_icon.paint(&painter, QRect(width() / 2 - 8, height() / 2 - 8, 16, 16));
            return;
        }
        // The code cell's glyph is three characters long and gets a smaller size than the others.
        // The letters for bold, italic and underline are drawn in the style they stand for.
        QFont font
            = SystemFonts::systemFont(m_info.control == FormatBar::Control::insertCodeCell ? 10 : 13, QFont::Medium);
        font.setBold(m_info.control == FormatBar::Control::bold);
        font.setItalic(m_info.control == FormatBar::Control::italic);
        font.setUnderline(m_info.control == FormatBar::Control::underline);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf16(m_info.glyph));
    }

private:
    const ControlInfo& m_info;
    QIcon m_icon;
    bool m_active = false;
    bool m_dimmed = false;
};

class BarDivider final : public QWidget {
public:
    explicit BarDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1 + 2 * 3, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(3, 0, 1, 16), 0.5, 0.5);
        painter.fillPath(capsule, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.12));
    }
};

// The paragraph-style menu's button: title and chevron on an accent capsule.
class StyleButton final : public QToolButton {
public:
    explicit StyleButton(QWidget* parent)
        : QToolButton(parent)
    {
        setToolTip(u"Paragraph style"_s);
        setFocusPolicy(Qt::NoFocus);
        setPopupMode(QToolButton::InstantPopup);
        setFixedHeight(26);
    }

    // Left padding 10, the title, a gap of 5, the chevron's 7 and right padding 10: a title 40
    // wide gives 72. paintEvent() lays out with the same font and numbers, so the two must change
    // together or the title and chevron no longer fit.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(SystemFonts::systemFont(12.5, QFont::DemiBold));
        return {10 + metrics.horizontalAdvance(text()) + 5 + 7 + 10, 26};
    }

protected:
    // Replaces the tool button's own painting altogether, including the style's menu arrow, and so
    // has to show the disabled state itself, by fading the title and chevron to 0.4.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = PlatformColors::controlAccentColor();
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, PlatformColors::withAlpha(accent, 0.13));
        const QColor colour = PlatformColors::withAlpha(accent, isEnabled() ? 1.0 : 0.4);
        const QFont font = SystemFonts::systemFont(12.5, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(colour);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        painter.drawText(QRect(10, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // For a title 40 wide the chevron runs from x = 55 to 62, which leaves the right padding
        // of 10 in a button of 72.
        const double x = 10 + textWidth + 5;
        const double mid = height() / 2.0;
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{{x, mid - 1.5}, {x + 3.5, mid + 2}, {x + 7, mid - 1.5}});
    }
};

} // namespace

// `controller`, `paper` and `text` may be null: the bar then shows its default state, the picker
// has no references, or the picker is placed at its button instead of the caret.
FormatBar::FormatBar(EditorController* controller, PaperContent* paper, QTextEdit* text, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_paper(paper)
    , m_text(text)
{
    setObjectName(u"formatBar"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    // Room for the shadow, and the gap below the capsule.
    outer->setContentsMargins(8, 4, 8, 24);
    auto* capsule = new QFrame(this);
    capsule->setObjectName(u"formatBarCapsule"_s);
    // The rule names the frame by its object name, so that the background and border do not spread
    // to the buttons inside it.
    capsule->setStyleSheet(u"#formatBarCapsule { background: palette(window); border: 0.5px solid rgba(%1, %2, %3, 20);"
                           " border-radius: 18px; }"_s.arg(PlatformColors::labelColor().red())
                               .arg(PlatformColors::labelColor().green())
                               .arg(PlatformColors::labelColor().blue()));
    auto* shadow = new QGraphicsDropShadowEffect(capsule);
    shadow->setColor(QColor(0, 0, 0, 15));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    capsule->setGraphicsEffect(shadow);
    outer->addWidget(capsule);
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(3);

    m_paragraphStyle = new StyleButton(capsule);
    m_paragraphMenu = new QMenu(m_paragraphStyle);
    m_paragraphMenu->setTitle(u"Paragraph style"_s);
    // An action group is exclusive by default, so the menu shows one style ticked at a time.
    auto* choices = new QActionGroup(m_paragraphMenu);
    for (int level = 0; level <= 3; ++level) {
        // Level 0 stands for body text in the menu's data, while the editor's command takes no
        // value for it. refresh() makes the same translation when it sets the ticks.
        const std::optional<int> value = level == 0 ? std::nullopt : std::optional(level);
        QAction* item = m_paragraphMenu->addAction(paragraphStyleTitle(value));
        item->setCheckable(true);
        item->setData(level);
        choices->addAction(item);
        connect(item, &QAction::triggered, this, [this, value] {
            if (m_controller != nullptr)
                m_controller->send(EditorCommand::setHeading(value));
            // The tick follows what the editor reports, not the choice.
            refresh();
        });
    }
    m_paragraphStyle->setMenu(m_paragraphMenu);
    row->addWidget(m_paragraphStyle);

    for (const ControlInfo& info : controls) {
        // A divider goes before the first control of a group, which gives: style, character
        // formats, lists and quote, insertions, comment. Another order in the table needs another
        // choice here.
        if (info.control == Control::bold || info.control == Control::bulletList
            || info.control == Control::insertReference || info.control == Control::comment)
            row->addWidget(new BarDivider(capsule));
        auto* button = new BarButton(info, capsule);
        connect(button, &QAbstractButton::clicked, this, [this, control = int(info.control)] { send(control); });
        row->addWidget(button);
        // The index in this list is the control's number from here on.
        m_buttons.append(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    if (m_controller != nullptr) {
        // All these signals lead to the same full refresh, so it does not matter which comes first
        // or how many come for one change.
        for (auto signal : {&EditorController::activeStylesChanged, &EditorController::activeHeadingLevelChanged,
                 &EditorController::activeListKindChanged, &EditorController::activeIsQuoteChanged,
                 &EditorController::hasSelectionChanged, &EditorController::isEditingAbstractChanged,
                 &EditorController::isBlockSelectedChanged})
            connect(m_controller, signal, this, &FormatBar::refresh);
        // Insert › Citation… asks for the picker; a bar on screen answers and
        // takes the request. One the bar does not take (it is hidden) is left
        // to the window, which opens its library instead.
        connect(m_controller, &EditorController::wantsCitationPickerChanged, this, [this] {
            // The signal reports a change in either direction. A change to false ends here, so
            // clearing the request below does not open the picker a second time.
            if (m_controller == nullptr || !m_controller->wantsCitationPicker() || !isVisible())
                return;
            m_controller->setWantsCitationPicker(false);
            openCitationPicker();
        });
    }
    // Gives the buttons and the style title their first state, which no signal has delivered yet.
    refresh();
}

QString FormatBar::paragraphStyleTitle(std::optional<int> level)
{
    return level ? u"Heading "_s + QString::number(*level) : u"Body"_s;
}

QAbstractButton* FormatBar::button(Control control) const
{
    return m_buttons.value(int(control));
}

// The control must have a button: the looked-up pointer is used without a check, unlike in
// button(), which gives null for a number outside the list. The cast holds because the constructor
// appends nothing but BarButtons.
bool FormatBar::isActive(Control control) const
{
    return static_cast<BarButton*>(m_buttons.value(int(control)))->active();
}

// Reads the whole state afresh instead of tracking which part changed. Without a controller the
// defaults apply: the title is "Body", no button is active, and commenting is disabled for want of
// a selection.
void FormatBar::refresh()
{
    const EditorController* c = m_controller;
    const InlineStyle styles = c != nullptr ? c->activeStyles() : InlineStyle{};
    const std::optional<int> heading = c != nullptr ? c->activeHeadingLevel() : std::nullopt;
    const std::optional<ListKind> list = c != nullptr ? c->activeListKind() : std::nullopt;
    const bool quote = c != nullptr && c->activeIsQuote();
    const bool block = c != nullptr && c->isBlockSelected();
    const bool abstract = c != nullptr && c->isEditingAbstract();
    const bool selection = c != nullptr && c->hasSelection();

    m_paragraphStyle->setText(paragraphStyleTitle(heading));
    m_paragraphStyle->setEnabled(!abstract && !block);
    m_paragraphStyle->updateGeometry();
    for (QAction* item : m_paragraphMenu->actions()) {
        const int level = item->data().toInt();
        // With heading 2 active the item of level 2 is ticked; with no heading, the one of level
        // 0. An empty `heading` equals no number, so the other items stay unticked.
        item->setChecked(level == 0 ? !heading : heading == level);
    }

    // Disabled and dimmed are set separately because painting follows the dimmed flag alone; a
    // caller that passes just `disabled` gets a dead button that looks usable.
    const auto set = [this](Control control, bool active, bool disabled, bool dimmed) {
        auto* button = static_cast<BarButton*>(m_buttons[int(control)]);
        button->setActive(active);
        button->setEnabled(!disabled);
        button->setDimmed(dimmed);
    };
    set(Control::bold, styles.contains(InlineStyle::bold()), block, block);
    set(Control::italic, styles.contains(InlineStyle::italic()), block, block);
    set(Control::underline, styles.contains(InlineStyle::underline()), block, block);
    set(Control::bulletList, list == ListKind::bullet, block || abstract, block || abstract);
    set(Control::numberedList, list == ListKind::ordered, block || abstract, block || abstract);
    set(Control::quote, quote, block || abstract, block || abstract);
    set(Control::insertReference, false, false, false);
    set(Control::insertFigure, false, abstract, abstract);
    set(Control::insertTable, false, abstract, abstract);
    set(Control::insertCodeCell, false, abstract, abstract);
    set(Control::comment, false, !(selection && !block), !(selection && !block));
}

void FormatBar::send(int control)
{
    // Comes before the controller check because the picker can open without a controller; a pick
    // then merely closes it.
    if (Control(control) == Control::insertReference) {
        openCitationPicker();
        return;
    }
    if (m_controller == nullptr)
        return;
    switch (Control(control)) {
    case Control::bold:
        return m_controller->send(EditorCommand::bold());
    case Control::italic:
        return m_controller->send(EditorCommand::italic());
    case Control::underline:
        return m_controller->send(EditorCommand::underline());
    case Control::bulletList:
        return m_controller->send(EditorCommand::bulletList());
    case Control::numberedList:
        return m_controller->send(EditorCommand::numberedList());
    case Control::quote:
        return m_controller->send(EditorCommand::toggleQuote());
    case Control::insertFigure:
        return m_controller->send(EditorCommand::insertFigure());
    case Control::insertTable:
        return m_controller->send(EditorCommand::insertTable());
    case Control::insertCodeCell:
        // A new cell starts as Python; the language is switched afterwards at the cell itself.
        return m_controller->send(EditorCommand::insertCodeBlock(ComputeLanguage::python));
    case Control::comment:
        return m_controller->send(EditorCommand::addComment());
    // Already handled above; listed so that the switch names this control too.
    case Control::insertReference:
        return;
    }
}

void FormatBar::setOffersAddReference(bool offers)
{
    // Read when a picker is built, so a picker already on screen keeps the offer it was opened
    // with.
    m_offersAddReference = offers;
}

CitationPickerList* FormatBar::citationPicker() const
{
    // A closed popup is deleted from the event loop, a little after it closes. The visibility
    // check makes it count as gone during that time.
    return m_picker != nullptr && m_picker->isVisible() ? m_pickerList.data() : nullptr;
}

void FormatBar::openCitationPicker()
{
    if (citationPicker() != nullptr)
        return;
    // A picker closed a moment ago may still await its deletion. Deleting it now runs its focus
    // handler before the new picker records where the focus is; later, that handler would act on
    // the new picker's record.
    delete m_picker.data();
    auto* popup = new QFrame(this, Qt::Popup);
    // Closing is enough to dispose of the popup, whether a pick, a request for a new reference or
    // a click outside closes it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    CitationPickerOptions options;
    options.title = u"Insert Reference"_s;
    options.references = m_paper != nullptr ? m_paper->settings().references : QList<Reference>();
    options.offersAddNew = m_offersAddReference;
    options.embedded = false;
    auto* list = new CitationPickerList(std::move(options), popup);
    layout->addWidget(list);
    connect(list, &CitationPickerList::picked, this, [this](const Reference& reference) {
        if (m_controller != nullptr)
            m_controller->send(EditorCommand::insertCitation(reference.key));
        // The deletion that follows closing is deferred, so the list whose signal is being handled
        // still exists when this returns.
        closeCitationPicker();
    });
    connect(list, &CitationPickerList::addNewRequested, this, [this] {
        // The popup goes first, so that whatever answers the signal does not start underneath it.
        closeCitationPicker();
        Q_EMIT addReferenceRequested();
    });
    m_picker = popup;
    m_pickerList = list;
    // Once the picker is gone, typing goes on in the text it was opened from
    // (a closing popup leaves no focus behind on every platform).
    m_focusBeforePicker = QApplication::focusWidget();
    connect(popup, &QObject::destroyed, this, [this] {
        // Gives the focus back just when nobody holds it or the bar itself does; a widget that has
        // taken it in the meantime keeps it.
        QWidget* focus = QApplication::focusWidget();
        if (m_focusBeforePicker != nullptr && (focus == nullptr || focus == this))
            m_focusBeforePicker->setFocus(Qt::PopupFocusReason);
    });
    // The size must be settled before the move, since both ways of placing the popup calculate
    // with it.
    popup->adjustSize();
    if (m_text != nullptr) {
        popup->move(caretPopupPlace(*m_text, popup->size()));
    } else {
        // Without a text to follow, the popup is centred above the reference button with a gap of
        // 4. For a button 30 wide at global (400, 600) and a popup of 300 by 200, the corner is at
        // (265, 396).
        const QWidget* anchor = button(Control::insertReference);
        const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
        popup->move(top.x() - popup->width() / 2, top.y() - popup->height() - 4);
    }
    popup->show();
    // An empty library's picker has no search field: the list takes the keys.
    if (QLineEdit* field = list->filterField())
        field->setFocus(Qt::PopupFocusReason);
    else
        list->setFocus(Qt::PopupFocusReason);
}

void FormatBar::closeCitationPicker()
{
    if (m_picker != nullptr)
        m_picker->close();
}

} // namespace lumivarka
