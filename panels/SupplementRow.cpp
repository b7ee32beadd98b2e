/*
 * Builds one supplement's row of widgets and carries its edits to the paper. display() copies a
 * record in and fills the widgets from it; typing, menu items and double clicks then act through
 * that stored copy, by its id or by handing the whole record on. Edits go to PaperContent and not
 * into the copy, which changes only when display() runs again. The paper is held by a guarded
 * pointer and tested before it is used, because the row may outlive it.
 */
#include "panels/SupplementRow.h"

#include "document/PaperContent.h"
#include "panels/SupplementAttaching.h"
#include "platform/RawEnum.h"
#include "theme/PlatformColors.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Labels draw with the WindowText role and line edits with Text, so both are set and one helper
// serves the number, the facts and the description field.
void setLabelForeground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QFont sizedFont(QFont font, double points, QFont::Weight weight)
{
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QLineEdit* plainField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    return field;
}

} // namespace

SupplementRow::SupplementRow(PaperContent* paper, SupplementDesktop* desktop, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
    , m_desktop(desktop)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);

    m_number = new QLabel(this);
    m_number->setFont(sizedFont(font(), 11, QFont::DemiBold));
    m_number->setMinimumWidth(22);
    m_number->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setLabelForeground(m_number, PlatformColors::secondaryLabelColor());
    layout->addWidget(m_number, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = plainField(u"Title"_s, this);
    m_title->setFont(sizedFont(font(), 13, QFont::DemiBold));
    m_description = plainField(u"Description"_s, this);
    m_description->setFont(sizedFont(font(), 11, QFont::Normal));
    setLabelForeground(m_description, PlatformColors::secondaryLabelColor());
    m_facts = new QLabel(this);
    m_facts->setFont(sizedFont(font(), 10.5, QFont::Normal));
    setLabelForeground(m_facts, PlatformColors::tertiaryLabelColor());
    // The label handles no mouse input of its own, so a double click on the facts reaches the row.
    m_facts->setTextInteractionFlags(Qt::NoTextInteraction);
    // The text's own length must not decide the width: the layout gives the label what is left and
    // elideFacts() cuts the text to fit. With the usual size policy a long line would push the row
    // wider instead.
    m_facts->setMinimumWidth(1);
    m_facts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addWidget(m_facts);
    layout->addLayout(column, 1);

    // textEdited reports typing but not setText(), so display() can fill the fields without
    // writing the same text back to the paper. The nullopt stands in the place of the field that
    // was not typed in.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_paper != nullptr)
            m_paper->updateSupplement(m_supplement.id, text, std::nullopt);
    });
    connect(m_description, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_paper != nullptr)
            m_paper->updateSupplement(m_supplement.id, std::nullopt, text);
    });
}

// The record and flags are stored even when the paper is gone, but the widgets then keep what they
// showed, since the number and the facts depend on the paper's settings. Numbers count from 1,
// which fillMenu() relies on.
void SupplementRow::display(const Supplement& supplement, int number, bool isLast, bool isEditable)
{
    m_supplement = supplement;
    m_position = number;
    m_isLast = isLast;
    m_isEditable = isEditable;
    if (m_paper == nullptr)
        return;
    const PaperSettings& settings = m_paper->settings();
    m_number->setText(supplements::numberLabel(settings.citationStyle, number));
    // Only a changed text is set again, so the field being typed in keeps
    // its caret and selection.
    if (m_title->text() != supplement.title)
        m_title->setText(supplement.title);
    if (m_description->text() != supplement.caption)
        m_description->setText(supplement.caption);
    m_title->setEnabled(isEditable);
    m_description->setEnabled(isEditable);
    m_factsText = supplements::factsLine(supplement, QLocale(rawValue(settings.language)));
    m_facts->setToolTip(m_factsText);
    elideFacts();
}

// Cuts from the full text in m_factsText, not from what the label shows, so a row made wider gets
// its hidden words back. Widths under 40 count as 40: a label 12 pixels wide is given text cut for
// 40.
void SupplementRow::elideFacts()
{
    m_facts->setText(m_facts->fontMetrics().elidedText(m_factsText, Qt::ElideMiddle, std::max(m_facts->width(), 40)));
}

void SupplementRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideFacts();
}

// The first two items only read and are offered in a locked paper too; moving and removing need an
// editable row and a living paper.
void SupplementRow::fillMenu(QMenu& menu)
{
    connect(menu.addAction(u"Quick Look"_s), &QAction::triggered, this, &SupplementRow::preview);
    const bool opens = supplements::canOpenDirectly(m_supplement);
    connect(menu.addAction(opens ? u"Open"_s : u"Show in File Manager"_s), &QAction::triggered, this,
        &SupplementRow::openOrReveal);
    if (!m_isEditable || m_paper == nullptr)
        return;
    menu.addSeparator();
    // The actions below capture the id and the paper by value and use the paper as the
    // connection's context. Qt drops the connections when the paper is destroyed, so the plain
    // pointer is not followed after that.
    const QUuid id = m_supplement.id;
    PaperContent* paper = m_paper;
    QAction* up = menu.addAction(u"Move Up"_s);
    // In a list of three, row 1 has Move Up disabled and row 3 has Move Down disabled; a single
    // row has both disabled.
    up->setEnabled(m_position > 1);
    connect(up, &QAction::triggered, paper, [paper, id] { paper->moveSupplement(id, -1); });
    QAction* down = menu.addAction(u"Move Down"_s);
    down->setEnabled(!m_isLast);
    connect(down, &QAction::triggered, paper, [paper, id] { paper->moveSupplement(id, 1); });
    menu.addSeparator();
    // Removing rebuilds the list, this row included: the action holds no
    // pointer to the row.
    connect(menu.addAction(u"Remove"_s), &QAction::triggered, paper, [paper, id] { paper->removeSupplement(id); });
}

void SupplementRow::openOrReveal()
{
    if (m_paper != nullptr)
        supplements::openOrReveal(m_supplement, *m_paper, *m_desktop);
}

void SupplementRow::preview()
{
    if (m_paper != nullptr)
        supplements::preview(m_supplement, *m_paper, *m_desktop);
}

// A left double click does the same as the Quick Look item. Other buttons keep the default
// handling.
void SupplementRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        preview();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SupplementRow::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu with its own event loop would hold the whole program while it is
    // open, and would return into a row that its Remove item has scheduled
    // for deletion: the menu pops up, returns at once, and deletes itself.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace lumivarka
