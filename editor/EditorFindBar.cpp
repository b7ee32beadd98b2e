/*
 * Builds the find panel and turns typing, clicks and keys into calls on the window's
 * EditorController, then shows what the controller reports back. Typed text goes through
 * queryEdited() into setFindQuery(); the findQueryChanged signal that follows starts the search,
 * and the stored counts return through refresh(). Setting the query from elsewhere therefore takes
 * the same path as typing. The controller is held weakly, so handlers test it before use, and a
 * bar built without one stays inert with its step and replace buttons disabled.
 */
#include "editor/EditorFindBar.h"

#include "editor/EditorController.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr double cornerRadius = 10;

// Shows `fallback` as text when the icon theme has no icon of that name, so the button is never
// blank. The parent owns the result.
QToolButton* makeChevronButton(const QString& iconName, const QString& fallback, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        button->setText(fallback);
    else
        button->setIcon(icon);
    QFont font = button->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setToolTip(help);
    // A click leaves the keyboard focus in the text field, so Return goes on stepping afterwards.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Qt maps Qt::CTRL to the Command key on macOS, so one sequence serves all platforms.
QKeySequence EditorFindBar::nextMatchKeys()
{
    return QKeySequence(Qt::CTRL | Qt::Key_G);
}

QKeySequence EditorFindBar::previousMatchKeys()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
}

EditorFindBar::EditorFindBar(EditorController* controller, QWidget* parent)
    : QFrame(parent)
    , m_controller(controller)
{
    // paintEvent() fills only the rounded panel; the margins around it must stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(this);
    // The outer margins keep the shadow inside the widget and place the
    // panel 10 points below the top and 14 from the trailing edge.
    rows->setContentsMargins(10, 7 + 10, 10 + 14, 7);
    rows->setSpacing(6);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignVCenter);
    rows->addLayout(layout);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(u"Find in document"_s);
    m_field->setFixedWidth(fieldWidth);
    m_field->setClearButtonEnabled(true);
    // The filter sees Return and Escape before the line edit handles them; see eventFilter().
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_count = new QLabel(this);
    QFont countFont = m_count->font();
    countFont.setPointSizeF(11);
    // Digits of one width, so the count does not jitter while stepping.
    countFont.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    m_count->setFont(countFont);
    // A blank or short count still takes this width, so the buttons beside it do not shift as
    // results come and go.
    m_count->setMinimumWidth(countMinimumWidth);
    m_count->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_count);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // Gives, for example, "Next match (Ctrl+G)", with the keys written in the platform's own
    // style.
    const auto withKeys = [](const QString& help, const QKeySequence& keys) {
        return help + u" ("_s + keys.toString(QKeySequence::NativeText) + u')';
    };
    m_previous
        = makeChevronButton(u"go-previous"_s, u"\u2039"_s, withKeys(u"Previous match"_s, previousMatchKeys()), this);
    m_next = makeChevronButton(u"go-next"_s, u"\u203a"_s, withKeys(u"Next match"_s, nextMatchKeys()), this);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    layout->addLayout(buttons);

    m_done = new QPushButton(u"Done"_s, this);
    m_done->setFlat(true);
    m_done->setFocusPolicy(Qt::NoFocus);
    QFont doneFont = m_done->font();
    doneFont.setPointSizeF(12);
    doneFont.setWeight(QFont::Medium);
    m_done->setFont(doneFont);
    QPalette donePalette = m_done->palette();
    donePalette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
    m_done->setPalette(donePalette);
    layout->addWidget(m_done);

    auto* replaceRow = new QHBoxLayout;
    replaceRow->setSpacing(8);
    m_replacement = new QLineEdit(this);
    m_replacement->setObjectName(u"replacementField"_s);
    m_replacement->setPlaceholderText(u"Replace with"_s);
    m_replacement->setFixedWidth(fieldWidth);
    m_replacement->installEventFilter(this);
    replaceRow->addWidget(m_replacement);
    m_replace = new QPushButton(u"Replace"_s, this);
    m_replace->setFocusPolicy(Qt::NoFocus);
    m_replaceAll = new QPushButton(u"All"_s, this);
    m_replaceAll->setToolTip(u"Replace all matches"_s);
    m_replaceAll->setFocusPolicy(Qt::NoFocus);
    replaceRow->addWidget(m_replace);
    replaceRow->addWidget(m_replaceAll);
    replaceRow->addStretch();
    rows->addLayout(replaceRow);

    // The effect works on the widget's painted pixels, so the shadow follows the rounded panel and
    // not the widget's rectangle. The alpha is int(25.5) = 25 of 255.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(255 * 0.1)));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);

    if (m_controller != nullptr) {
        // Filled before textChanged is connected, so the opening text does not reach
        // queryEdited().
        m_field->setText(m_controller->findQuery());
        connect(m_field, &QLineEdit::textChanged, this, &EditorFindBar::queryEdited);
        // Every change of the query after the bar was built searches again
        // from the selection; the value the bar opens with does not.
        connect(m_controller, &EditorController::findQueryChanged, this, [this] {
            if (m_controller == nullptr)
                return;
            // While the user types, the two are equal and the field is left alone; setText() would
            // move the caret to the end. When the query was set elsewhere, setText() leads back to
            // setFindQuery() with an equal value, which emits nothing, so the loop ends there.
            if (m_field->text() != m_controller->findQuery())
                m_field->setText(m_controller->findQuery());
            m_controller->navigateFind(std::nullopt);
            // Needed even though the count signals also refresh: going from an empty query to one
            // without a match leaves the counts at 0 and 0, so neither signal fires, yet the label
            // must change from blank to "0".
            refresh();
        });
        // A step from 2/5 to 3/5 changes only the current number, so each of the two values needs
        // its own connection.
        connect(m_controller, &EditorController::findCurrentChanged, this, &EditorFindBar::refresh);
        connect(m_controller, &EditorController::findTotalChanged, this, &EditorFindBar::refresh);
        connect(m_previous, &QToolButton::clicked, this, [this] {
            if (m_controller != nullptr)
                m_controller->navigateFind(FindDirection::previous);
        });
        connect(m_next, &QToolButton::clicked, this, [this] {
            if (m_controller != nullptr)
                m_controller->navigateFind(FindDirection::next);
        });
        connect(m_done, &QPushButton::clicked, this, [this] {
            if (m_controller != nullptr)
                m_controller->dismissFind();
        });
        // An empty field is passed on as an empty replacement, with which EditorFind::replace()
        // removes the match.
        connect(m_replace, &QPushButton::clicked, this, [this] {
            if (m_controller != nullptr)
                m_controller->replaceFind(m_replacement->text(), false);
        });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] {
            if (m_controller != nullptr)
                m_controller->replaceFind(m_replacement->text(), true);
        });
    }
    refresh();
}

EditorFindBar::~EditorFindBar() = default;

QString EditorFindBar::countText(const QString& query, int current, int total)
{
    // Tested before the total, so an empty query gives a blank label and not "0".
    if (query.isEmpty())
        return {};
    if (total < 1)
        return u"0"_s;
    return QString::number(current) + u'/' + QString::number(total);
}

bool EditorFindBar::showsNothingFound() const
{
    return m_controller != nullptr && m_controller->findTotal() == 0 && !m_controller->findQuery().isEmpty();
}

// Reads everything afresh from the controller, so it can run at any time and repeatedly. Without a
// controller the count is blank and the four buttons are disabled.
void EditorFindBar::refresh()
{
    const QString query = m_controller != nullptr ? m_controller->findQuery() : QString();
    const int current = m_controller != nullptr ? m_controller->findCurrent() : 0;
    const int total = m_controller != nullptr ? m_controller->findTotal() : 0;
    m_count->setText(countText(query, current, total));
    QPalette countPalette = palette();
    QColor colour = showsNothingFound() ? QColor(255, 0, 0) : palette().color(QPalette::PlaceholderText);
    // Only the red is thinned; the placeholder colour keeps the alpha it has in the palette.
    if (showsNothingFound())
        colour.setAlphaF(0.8f);
    countPalette.setColor(QPalette::WindowText, colour);
    m_count->setPalette(countPalette);
    m_previous->setEnabled(total != 0);
    m_next->setEnabled(total != 0);
    // The total also counts matches inside block elements, while replacing changes only the
    // running text. Without a match there, EditorFind::replace() just navigates.
    m_replace->setEnabled(total != 0);
    m_replaceAll->setEnabled(total != 0);
}

void EditorFindBar::queryEdited(const QString& text)
{
    if (m_controller != nullptr)
        m_controller->setFindQuery(text);
}

// Returning true consumes the key, so the line edit never sees it. Other keys and combinations,
// such as Ctrl-Return, pass on to the field.
bool EditorFindBar::eventFilter(QObject* watched, QEvent* event)
{
    const bool inField = watched == m_field || watched == m_replacement;
    if (inField && event->type() == QEvent::KeyPress && m_controller != nullptr) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier; without this mask it would not compare
        // equal to NoModifier.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return in the replacement field replaces the selected match and
        // moves on.
        if (watched == m_replacement && isReturn && modifiers == Qt::NoModifier) {
            m_controller->replaceFind(m_replacement->text(), false);
            return true;
        }
        // Plain Return in the replacement field was handled above, but Shift-Return from that
        // field still gets here and steps back.
        if (isReturn) {
            if (modifiers == Qt::NoModifier) {
                m_controller->navigateFind(FindDirection::next);
                return true;
            }
            if (modifiers == Qt::ShiftModifier) {
                m_controller->navigateFind(FindDirection::previous);
                return true;
            }
        }
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            m_controller->dismissFind();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The focus taken here is given back to the text by EditorFind::dismiss().
void EditorFindBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

void EditorFindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins margins = layout()->contentsMargins();
    // Undoes the inner padding of 7 and 10 that the constructor adds to its margins, so both
    // places must change together. The top margin 17 gives 10 and the right margin 24 gives 14: a
    // 400 by 100 widget has its panel from (0, 10) to (386, 100). The further 0.25 is half the pen
    // width, which keeps the outline inside that area.
    const QRectF panel
        = QRectF(rect()).adjusted(0, margins.top() - 7, -(margins.right() - 10), 0).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(panel, cornerRadius, cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Window));
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.1f);
    painter.setPen(QPen(stroke, 0.5));
    painter.drawPath(path);
}

} // namespace lumivarka
