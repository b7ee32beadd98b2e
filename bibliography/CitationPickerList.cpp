/*
 * Shows references as a list that narrows while the user types, and reports the chosen one through
 * picked(). Each text change runs refill(), which rebuilds the rows from the unchanged references
 * in m_options and carries the selection over. List items hold a position in those references, and
 * a separate widget draws the row. A click, Return in the field and Return in the list all end in
 * pickSelected(), which reads the list's current item. With an empty library there is no list, and
 * the methods that read it test for that first.
 */
#include "bibliography/CitationPickerList.h"

#include "bibliography/ChipSymbol.h"
#include "bibliography/ElidedLabel.h"
#include "model/AuthorNames.h"
#include "model/ReferenceFieldSlot.h"
#include "references/InTextCitations.h"
#include "richtext/CitationChip.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Holds the reference's position in m_options.references. Filtering makes it differ from the row
// number: when positions 1 and 4 match, row 1 holds 4.
constexpr int referenceIndexRole = Qt::UserRole + 1;
// Both heights are upper limits in pixels; refill() makes the list shorter when its rows need
// less.
constexpr int standaloneListHeight = 280;
constexpr int embeddedListHeight = 220;

// A label of the picker; an ElidedLabel for the lines of a row, which are
// shortened at their end when the row is narrower.
template <typename Label = QLabel>
Label* makeLabel(
    const QString& text, const QString& name, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    Label* label = nullptr;
    // Decided at compile time, because the two classes take different constructor arguments and a
    // plain QLabel could not be assigned to an ElidedLabel pointer.
    if constexpr (std::is_same_v<Label, ElidedLabel>)
        label = new ElidedLabel(text, Qt::ElideRight, parent);
    else
        label = new QLabel(text, parent);
    label->setObjectName(name);
    // Titles and names come from the bibliography; as plain text, any markup characters in them
    // are shown as they are.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// Every word of the query has to occur somewhere in the reference, in any order and any case, so
// "2020 smith" finds a work by Smith from 2020. An empty or blank query has no words and matches
// everything.
bool citationPickerMatches(const Reference& reference, const QString& query)
{
    const QStringList words = query.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    // Joined with line breaks, which a query word cannot contain, so a word never matches across
    // two fields: key "ab" followed by author "cd" is not found by "abcd". A year of 0 or less
    // adds an empty field and cannot be searched.
    const QString haystack = QStringList{reference.key, reference.author, CitationFormatter::authorLabel(reference),
        reference.year > 0 ? QString::number(reference.year) : QString(), reference.title, containerTitle(reference)}
                                 .join(u'\n');
    return std::all_of(
        words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word, Qt::CaseInsensitive); });
}

// Without a year the suffix is dropped too: 2020 with "a" gives "2020a", year 0 with "a" gives an
// empty string.
QString citationPickerYear(const Reference& reference, const QString& suffix)
{
    return reference.year > 0 ? QString::number(reference.year) + suffix : QString();
}

// A title "On Rivers" from 2020 gives "On Rivers · 2020"; without a year the title stands alone.
// The year carries no suffix here.
QString citationPickerTitleLine(const Reference& reference)
{
    QString line = AuthorNames::strippingBraces(reference.title);
    if (reference.year > 0)
        line += u" \u00B7 "_s + QString::number(reference.year);
    return line;
}

// Builds the optional heading, then either the empty-library message or the search field with its
// list, then the optional add button. The widgets a given set of options leaves out are not
// created.
CitationPickerList::CitationPickerList(CitationPickerOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto* layout = new QVBoxLayout(this);
    const int padding = m_options.embedded ? 0 : 6;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(6);
    if (!m_options.embedded) {
        m_title = makeLabel(m_options.title, u"citationPickerTitle"_s, 11, QFont::Bold, chipSecondaryColor(this), this);
        m_title->setContentsMargins(8, 6, 8, 0);
        layout->addWidget(m_title);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        layout->addWidget(divider);
    }

    // m_list stays null on this path, and that is what refill() and the other list methods check.
    if (m_options.references.isEmpty()) {
        m_emptyLibrary = makeLabel(
            u"Your library is empty."_s, u"citationPickerEmpty"_s, 12, QFont::Normal, chipSecondaryColor(this), this);
        m_emptyLibrary->setWordWrap(true);
        m_emptyLibrary->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(m_emptyLibrary);
    } else {
        m_filter = new QLineEdit(this);
        m_filter->setObjectName(u"citationPickerFilter"_s);
        m_filter->setPlaceholderText(u"Search references"_s);
        m_filter->setClearButtonEnabled(true);
        // Lets eventFilter() see the arrow keys before the field handles them.
        m_filter->installEventFilter(this);
        layout->addWidget(m_filter);
        m_list = new QListWidget(this);
        m_list->setObjectName(u"citationPickerList"_s);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setSpacing(0);
        // The keyboard's row is marked softly: a full highlight would hide
        // the check mark, drawn in the same accent colour.
        const QColor marked = chipPrimaryColor(this, 0.08);
        // HexArgb keeps the alpha in the style sheet; the default colour name would drop it and
        // paint the row fully opaque.
        m_list->setStyleSheet(
            u"QListWidget { background: transparent; }"
            " QListWidget::item:selected { background: %1; border-radius: 6px; }"_s.arg(marked.name(QColor::HexArgb)));
        // Needed for Return when the list itself has the keyboard; the field reports its own
        // through returnPressed.
        m_list->installEventFilter(this);
        layout->addWidget(m_list);
        m_noMatches = makeLabel(
            u"No matches"_s, u"citationPickerNoMatches"_s, 12, QFont::Normal, chipSecondaryColor(this), this);
        m_noMatches->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(m_noMatches);
        // Focus given to the picker goes to the search field, so the user can type at once.
        setFocusProxy(m_filter);

        connect(m_filter, &QLineEdit::textChanged, this, &CitationPickerList::refill);
        connect(m_filter, &QLineEdit::returnPressed, this, &CitationPickerList::pickSelected);
        // The clicked row is made current first, because pickSelected() reads the current item.
        connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            m_list->setCurrentItem(item);
            pickSelected();
        });
    }

    if (m_options.offersAddNew) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        layout->addWidget(divider);
        m_addNew = new QPushButton(u"Add reference\u2026"_s, this);
        m_addNew->setObjectName(u"citationPickerAddNew"_s);
        const QColor accent = chipAccentColor(this);
        m_addNew->setIcon(QIcon(chipSymbolPixmap(ChipSymbol::plus, accent, 10, this)));
        setUpChipButton(*m_addNew, u"Open the Bibliography Library to add a reference"_s, QFont::Medium);
        m_addNew->setStyleSheet(
            u"QPushButton { border: none; background: transparent; text-align: left; padding: 5px 8px; color: %1; }"_s
                .arg(accent.name(QColor::HexArgb)));
        connect(m_addNew, &QPushButton::clicked, this, &CitationPickerList::addNewRequested);
        layout->addWidget(m_addNew);
    }
    // Takes up spare height, so the widgets stay together at the top.
    layout->addStretch(1);
    // The first fill comes last, as it uses the field, the list and the "No matches" label created
    // above.
    refill();
}

// Builds the widget for one reference: chip label, title and, when there is one, the container on
// the left, check mark and key on the right. It has no parent yet; the list takes ownership when
// refill() passes it to setItemWidget().
QWidget* CitationPickerList::makeRow(const Reference& reference)
{
    auto* row = new QWidget;
    // Clicks go through to the list, which picks the row.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(makeLabel<ElidedLabel>(citationChipLabel(reference, m_options.yearSuffixes.value(reference.key)),
        u"chipLabel"_s, 12, QFont::DemiBold, chipPrimaryColor(this), row));
    lines->addWidget(makeLabel<ElidedLabel>(
        citationPickerTitleLine(reference), u"titleLine"_s, 10, QFont::Normal, chipSecondaryColor(this), row));
    if (const QString container = containerTitle(reference); !container.isEmpty())
        lines->addWidget(
            makeLabel<ElidedLabel>(container, u"containerLine"_s, 10, QFont::Normal, chipTertiaryColor(this), row));
    // The text lines get the spare width, and they are elided labels, so a narrow row shortens
    // them at their end.
    layout->addLayout(lines, 1);
    layout->addSpacing(6);
    if (m_options.currentKey == reference.key) {
        auto* check = new QLabel(row);
        check->setObjectName(u"checkMark"_s);
        check->setPixmap(chipSymbolPixmap(ChipSymbol::checkmark, chipAccentColor(this), 10, this));
        layout->addWidget(check);
    }
    auto* key = makeLabel(u"@"_s + reference.key, u"keyLabel"_s, 10, QFont::Normal, chipTertiaryColor(this), row);
    // This font replaces the one makeLabel() set, so the pixel size has to be given again.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    key->setFont(mono);
    layout->addWidget(key);
    return row;
}

// Rebuilds the rows for the current query and chooses the row the keyboard starts from. Runs once
// at construction and again on each change of the text.
void CitationPickerList::refill()
{
    if (m_list == nullptr)
        return;
    const QString query = m_filter->text();
    // Taken as a copy before clear() deletes the item it is read from.
    const std::optional<Reference> kept = selectedReference();
    m_list->clear();
    QListWidgetItem* preselected = nullptr;
    int rowsHeight = 0;
    for (qsizetype i = 0; i < m_options.references.size(); ++i) {
        const Reference& reference = m_options.references[i];
        if (!citationPickerMatches(reference, query))
            continue;
        auto* item = new QListWidgetItem(m_list);
        item->setData(referenceIndexRole, int(i));
        // The item has no text of its own, since the row widget does the drawing; this gives
        // assistive technology something to read.
        item->setData(Qt::AccessibleTextRole,
            citationChipLabel(reference, m_options.yearSuffixes.value(reference.key)) + u", "_s
                + citationPickerTitleLine(reference));
        QWidget* row = makeRow(reference);
        // The list lays out rows by the item's size hint and does not ask the widget, so the row's
        // height is handed over here.
        item->setSizeHint(row->sizeHint());
        rowsHeight += row->sizeHint().height();
        m_list->setItemWidget(item, row);
        // The earlier selection wins, matched by id. The cited reference is used when nothing was
        // selected, as on the first fill or after a query without matches.
        const bool wasSelected = kept.has_value() && kept->id == reference.id;
        const bool isCurrent = !kept.has_value() && m_options.currentKey == reference.key;
        if (preselected == nullptr && (wasSelected || isCurrent))
            preselected = item;
    }
    // Falls back to the first match, for example when the new query hides the earlier selection,
    // so Return has a row to pick whenever something matches.
    if (preselected == nullptr && m_list->count() > 0)
        preselected = m_list->item(0);
    if (preselected != nullptr) {
        m_list->setCurrentItem(preselected);
        m_list->scrollToItem(preselected);
    }
    // Three rows of 50 pixels give 150 plus the frame; ten rows would need 500 and are held to 220
    // embedded or 280 standalone, and the list scrolls.
    const int limit = m_options.embedded ? embeddedListHeight : standaloneListHeight;
    m_list->setFixedHeight(std::min(rowsHeight + 2 * m_list->frameWidth(), limit));
    // The list and the "No matches" label take turns: exactly one of them is set visible.
    m_list->setVisible(m_list->count() > 0);
    m_noMatches->setVisible(m_list->count() == 0);
}

// Null for a row out of range as well as for a picker without a list.
QWidget* CitationPickerList::rowWidget(int row) const
{
    return m_list != nullptr && row >= 0 && row < m_list->count() ? m_list->itemWidget(m_list->item(row)) : nullptr;
}

// Goes through the stored positions, so the result follows the filtered rows in the order they are
// shown.
QList<Reference> CitationPickerList::shownReferences() const
{
    QList<Reference> shown;
    for (int row = 0; m_list != nullptr && row < m_list->count(); ++row)
        shown.append(m_options.references.at(m_list->item(row)->data(referenceIndexRole).toInt()));
    return shown;
}

// Returned by value, so the result outlives the list item; refill() depends on this across
// clear().
std::optional<Reference> CitationPickerList::selectedReference() const
{
    const QListWidgetItem* item = m_list != nullptr ? m_list->currentItem() : nullptr;
    if (item == nullptr)
        return std::nullopt;
    return m_options.references.at(item->data(referenceIndexRole).toInt());
}

// Does nothing without a current row, as when Return is pressed while no reference matches.
void CitationPickerList::pickSelected()
{
    if (const std::optional<Reference> reference = selectedReference())
        Q_EMIT picked(*reference);
}

// Returning true consumes the key, so the watched widget does not handle it as well; other events
// take the normal path.
bool CitationPickerList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_list == nullptr)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_list && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        pickSelected();
        return true;
    }
    // The arrows walk the list while the keyboard stays in the field.
    if (watched == m_filter && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && m_list->count() > 0) {
        const int step = key->key() == Qt::Key_Up ? -1 : 1;
        // Stops at both ends instead of wrapping: with five rows, Down on row 4 stays at 4 and Up
        // on row 0 stays at 0. With no current row (-1), either arrow leads to row 0.
        m_list->setCurrentRow(std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumivarka
