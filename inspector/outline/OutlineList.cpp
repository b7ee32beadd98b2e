/*
 * Shows the outline as a column of row widgets and turns clicks, menus, title editing and drags
 * into signals and editor commands. It does not reorder or retitle its own sections: a command
 * goes out through send, and the sections change only when setOutline brings a new outline, which
 * rebuilds the column. Rows hold just an index into m_sections and read their item and readout
 * from the list as they paint, so new targets need a repaint and no rebuild. Title editing is a
 * state, m_renaming, that rebuild turns into a line field in place of the row.
 */
#include "inspector/outline/OutlineList.h"

#include "editor/EditorController.h"
#include "model/LanguageLabels.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr int rowPaddingX = 8;
constexpr int rowPaddingY = 6;

QFont rowFont(int level)
{
    if (level == 1)
        return SystemFonts::systemFont(13, QFont::DemiBold);
    if (level == 2)
        return SystemFonts::systemFont(12, QFont::Medium);
    return SystemFonts::systemFont(11);
}

int indentOf(int level)
{
    return level == 1 ? 0 : level == 2 ? 10 : 20;
}

QColor rowColour(int level, bool hovered)
{
    if (hovered)
        return PlatformColors::controlAccentColor();
    return PlatformColors::withAlpha(PlatformColors::labelColor(), level == 1 ? 0.9 : level == 2 ? 0.7 : 0.5);
}

// A small rounded tag, such as an abstract's language.
void paintBadge(QPainter& painter, const QRectF& box, const QString& text)
{
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.06));
    painter.setFont(SystemFonts::systemFont(9, QFont::DemiBold));
    painter.setPen(PlatformColors::secondaryLabelColor());
    painter.drawText(box, Qt::AlignCenter, text);
}

// The editor's colour for a length past its limit.
QColor lengthWarningColour()
{
    return QColor::fromRgbF(0.85f, 0.55f, 0.f);
}

// Measures with the same font paintBadge draws with; change both together or the text no longer
// fits its capsule.
QSizeF badgeSize(const QString& text)
{
    const QFontMetricsF metrics(SystemFonts::systemFont(9, QFont::DemiBold));
    return {metrics.horizontalAdvance(text) + 10, metrics.height() + 3};
}

} // namespace

// One section heading: its number, its text and, for abstracts, a badge.
class OutlineSectionRow final : public QWidget {
public:
    // The height is fixed here from the item's level. setOutline makes new rows when the sections
    // are replaced, so a row never has to adapt to another item.
    OutlineSectionRow(OutlineList* list, int index)
        : QWidget(list)
        , m_list(list)
        , m_index(index)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        const OutlineItem& item = list->m_sections[index];
        setToolTip(item.text);
        setAccessibleName(item.text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const int top = item.level == 1 ? 6 : 0;
        setFixedHeight(top + QFontMetrics(rowFont(item.level)).height() + 2 * rowPaddingY);
    }

    int index() const { return m_index; }
    // The top of the row's padded label (level-1 rows have space above).
    int labelTop() const { return item().level == 1 ? 6 : 0; }

protected:
    const OutlineItem& item() const { return m_list->m_sections[m_index]; }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        const QRectF label = QRectF(rect()).adjusted(0, labelTop(), 0, 0);
        if (hovered) {
            QPainterPath background;
            background.addRoundedRect(label, 6, 6);
            painter.fillPath(background, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.04));
        }
        const OutlineItem& entry = item();
        // This rectangle is what remains for the title. The number takes its width plus 6 from the
        // left, the readout takes its own from the right, and the title is elided to the rest.
        QRectF text = label.adjusted(rowPaddingX + indentOf(entry.level), rowPaddingY, -rowPaddingX, -rowPaddingY);
        const QFont font = rowFont(entry.level);
        const QColor colour = rowColour(entry.level, hovered);
        painter.setFont(font);
        if (entry.number) {
            painter.setPen(PlatformColors::withAlpha(colour, colour.alphaF() * 0.6));
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, *entry.number);
            text.setLeft(text.left() + QFontMetricsF(font).horizontalAdvance(*entry.number) + 6);
        }
        bool exceeds = false;
        const QString readout = m_list->readout(m_index, &exceeds);
        if (!readout.isEmpty()) {
            const QFont small = SystemFonts::systemFont(10, QFont::Medium);
            painter.setFont(small);
            painter.setPen(exceeds ? lengthWarningColour()
                                   : PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.8));
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, readout);
            text.setRight(text.right() - QFontMetricsF(small).horizontalAdvance(readout) - 6);
            painter.setFont(font);
        }
        painter.setPen(colour);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(font).elidedText(entry.text, Qt::ElideRight, int(text.width())));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Remembering the press is what lets the later events tell a click from a drag: a release
        // counts as a click only while m_pressAt is set.
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position().toPoint();
        QWidget::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_pressAt && m_list->m_isEditable
            && (event->position().toPoint() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, because startDrag does not return until the drag is
            // over and a release that follows must not scroll as a click would.
            m_pressAt.reset();
            m_list->startDrag(m_index);
            return;
        }
        QWidget::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Moving off the row before letting go cancels the click.
        if (event->button() == Qt::LeftButton && m_pressAt && rect().contains(event->position().toPoint()))
            Q_EMIT m_list->scrollRequested(item());
        m_pressAt.reset();
    }

    // The first click of the pair has already scrolled to the heading. The second press arrives
    // here and sets no m_pressAt, so its release does not scroll again.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_list->m_isEditable && item().ordinal)
            m_list->beginRename(*item().ordinal);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!m_list->m_isEditable || !item().ordinal)
            return;
        QMenu* menu = m_list->makeSectionMenu(m_index, this);
        // popup returns at once while the menu stays open, so the menu has to delete itself on
        // closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    OutlineList* m_list;
    int m_index;
    std::optional<QPoint> m_pressAt;
};

namespace {

// The abstracts' header: the abstract word and a badge per tagged abstract.
class AbstractsHeader final : public QWidget {
public:
    // Needs at least one abstract, as first() is taken unchecked; rebuild creates the header only
    // when there is one.
    AbstractsHeader(OutlineList* list, const QList<OutlineItem>& abstracts, DocumentLanguage language)
        : QWidget(list)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(rowPaddingX, rowPaddingY + 6, rowPaddingX, rowPaddingY);
        row->setSpacing(6);
        auto* title = new QPushButton(exportLabels(language).abstract, this);
        title->setFlat(true);
        title->setFont(SystemFonts::systemFont(13, QFont::DemiBold));
        title->setStyleSheet(u"QPushButton { border: none; padding: 0; text-align: left; }"_s);
        // The click handlers capture copies of the items, so they do not depend on the list passed
        // in, which they may outlive.
        const OutlineItem first = abstracts.first();
        connect(title, &QPushButton::clicked, list, [list, first] { Q_EMIT list->scrollRequested(first); });
        row->addWidget(title);
        for (const OutlineItem& entry : abstracts) {
            if (!entry.badge)
                continue;
            auto* badge = new QPushButton(*entry.badge, this);
            badge->setFlat(true);
            badge->setFixedSize(badgeSize(*entry.badge).toSize());
            badge->setToolTip(u"Show the "_s + entry.text);
            badge->setStyleSheet(u"QPushButton { border: none; }"_s);
            // The button keeps its click, tooltip and size but loses its text, which moves to a
            // property; eventFilter reads it from there to paint the capsule.
            badge->setText(QString());
            badge->setProperty("badgeText", *entry.badge);
            badge->installEventFilter(this);
            connect(badge, &QPushButton::clicked, list, [list, entry] { Q_EMIT list->scrollRequested(entry); });
            row->addWidget(badge);
        }
        row->addStretch(1);
        m_readout = new QLabel(this);
        m_readout->setFont(SystemFonts::systemFont(10, QFont::Medium));
        m_readout->setObjectName(u"abstractReadout"_s);
        row->addWidget(m_readout);
    }

    QLabel* readout() const { return m_readout; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the badge buttons alone, so the cast holds. Returning true
        // keeps the button from painting itself over the capsule.
        if (event->type() == QEvent::Paint) {
            auto* badge = static_cast<QWidget*>(watched);
            QPainter painter(badge);
            painter.setRenderHint(QPainter::Antialiasing);
            paintBadge(painter, QRectF(badge->rect()), badge->property("badgeText").toString());
            return true;
        }
        return false;
    }

private:
    QLabel* m_readout = nullptr;
};

// The accent line where a drop would land.
class DropIndicator final : public QWidget {
public:
    // Lies over the rows and lets mouse events through to them. It starts hidden and is placed by
    // showSlot.
    explicit DropIndicator(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(2);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PlatformColors::controlAccentColor());
        painter.drawRoundedRect(rect(), 1, 1);
    }
};

} // namespace

QString OutlineList::dragMimeType()
{
    return u"application/x-lumivarka-outline-section"_s;
}

OutlineList::OutlineList(EditorController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // A child of the list but not in its layout, so rebuild, which deletes what the layout holds,
    // leaves it alone and showSlot can place it freely.
    m_indicator = new DropIndicator(this);
    setAcceptDrops(true);
}

void OutlineList::setOutline(
    const QList<OutlineItem>& abstracts, const QList<OutlineItem>& sections, bool isEditable, DocumentLanguage language)
{
    // Taken before the sections are replaced. A title edit waiting for an inserted section may
    // start only once the outline has grown or shrunk; an update with the same count would open
    // the field on the section that holds that index now.
    const bool countChanged = sections.size() != m_sections.size();
    m_abstracts = abstracts;
    m_sections = sections;
    m_isEditable = isEditable;
    m_language = language;
    // Title editing refers to ordinals of the outline it began on.
    m_renaming.reset();
    m_activeSlot.reset();
    rebuild();
    if (countChanged)
        applyPendingRename();
}

void OutlineList::rebuild()
{
    // Forgotten before the old widgets go, so a late signal or key event from the old field is not
    // taken for the current one.
    m_renameField = nullptr;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // Deleted later and not at once, since rebuild can be running inside an event of one of
        // these widgets, such as a double click on a row or Return in the title field.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_rows.clear();
    if (!m_abstracts.isEmpty()) {
        auto* header = new AbstractsHeader(this, m_abstracts, m_language);
        m_abstractReadout = header->readout();
        m_layout->addWidget(header);
        // The new label starts empty, so the lengths already known are put into it here.
        showAbstractReadout();
    }
    for (int i = 0; i < m_sections.size(); ++i) {
        const OutlineItem& item = m_sections[i];
        // The field takes the row's place in m_rows as well, which keeps positions in m_rows equal
        // to section indexes for drops and sectionRow.
        if (m_renaming && item.ordinal == m_renaming) {
            auto* frame = new QWidget(this);
            auto* row = new QHBoxLayout(frame);
            row->setContentsMargins(rowPaddingX + (item.level - 1) * 10, 5, rowPaddingX, 5);
            m_renameField = new QLineEdit(item.text, frame);
            m_renameField->setPlaceholderText(u"Section title"_s);
            m_renameField->setFrame(false);
            m_renameField->setFont(item.level == 1 ? SystemFonts::systemFont(13, QFont::DemiBold)
                                                   : SystemFonts::systemFont(12, QFont::Medium));
            connect(m_renameField, &QLineEdit::returnPressed, this, &OutlineList::commitRename);
            m_renameField->installEventFilter(this);
            // Losing the keyboard commits, but after the focus change is
            // over: it may come from this list being torn down.
            connect(m_renameField, &QLineEdit::editingFinished, this, [this] {
                // Return emits editingFinished too, but with the keyboard still in the field; the
                // focus test leaves that case to returnPressed.
                if (m_renaming && m_renameField != nullptr && !m_renameField->hasFocus())
                    QMetaObject::invokeMethod(this, &OutlineList::commitRename, Qt::QueuedConnection);
            });
            row->addWidget(m_renameField);
            m_layout->addWidget(frame);
            m_rows.append(frame);
            continue;
        }
        auto* row = new OutlineSectionRow(this, i);
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    // The rows just made are stacked above older siblings and would cover the indicator.
    m_indicator->raise();
    if (m_renameField != nullptr) {
        m_renameField->selectAll();
        m_renameField->setFocus(Qt::OtherFocusReason);
    }
}

bool OutlineList::eventFilter(QObject* watched, QEvent* event)
{
    // Escape leaves title editing without a command.
    if (watched == m_renameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelRename();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// While a title is edited, its index gives the frame around the field and not a heading row.
QWidget* OutlineList::sectionRow(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index] : nullptr;
}

QList<int> OutlineList::levels() const
{
    QList<int> levels;
    for (const OutlineItem& item : m_sections)
        levels.append(item.level);
    return levels;
}

void OutlineList::send(const StructureOp& op)
{
    // Without a controller the command is dropped.
    if (m_controller != nullptr)
        m_controller->send(EditorCommand::restructure(op));
}

void OutlineList::beginRename(int ordinal)
{
    // The ordinal is checked as a position in m_sections, and commitRename looks the item up by it
    // in the same way, so a section's ordinal has to be its index in the list.
    if (!m_isEditable || ordinal < 0 || ordinal >= m_sections.size())
        return;
    m_renaming = ordinal;
    rebuild();
}

void OutlineList::commitRename()
{
    // Both Return and the loss of focus can lead here, the latter through a queued call. Whichever
    // comes second finds m_renaming empty and does nothing; m_committing stops a call made from
    // within the rebuild below.
    if (!m_renaming || m_committing)
        return;
    m_committing = true;
    // The item is copied and the text read before rebuild drops the field. The copy also keeps the
    // old title for `renamed`, even if sending the command replaces the sections.
    const OutlineItem item = m_sections.value(*m_renaming);
    const QString title = m_renameField != nullptr ? m_renameField->text().trimmed() : QString();
    m_renaming.reset();
    rebuild();
    // An empty title, or one that is unchanged after trimming, closes the field without a command.
    if (item.ordinal && !title.isEmpty() && title != item.text) {
        send({StructureOp::Rename{*item.ordinal, title}});
        Q_EMIT renamed(*item.ordinal, item.text, title);
    }
    m_committing = false;
}

void OutlineList::cancelRename()
{
    // The flag is held through rebuild so that the field losing focus cannot commit the text that
    // is being given up.
    m_committing = true;
    m_renaming.reset();
    rebuild();
    m_committing = false;
}

void OutlineList::setPendingRename(std::optional<int> index)
{
    // Takes effect at once if the section already exists; otherwise the index waits for setOutline
    // to bring an outline with a different number of sections.
    m_pendingRename = index;
    applyPendingRename();
}

void OutlineList::applyPendingRename()
{
    // An index past the end stays pending, since its section may still be on the way.
    if (!m_pendingRename || *m_pendingRename < 0 || *m_pendingRename >= m_sections.size())
        return;
    const OutlineItem item = m_sections[*m_pendingRename];
    // Cleared before editing begins, so that a later outline does not open the field again.
    m_pendingRename.reset();
    if (item.ordinal)
        beginRename(*item.ordinal);
}

void OutlineList::addSection(int index, int level)
{
    // The new section is expected after the whole block: with levels 1, 2, 2, 1, adding at index 0
    // waits for index 3. This is set before sending, in case the new outline arrives while send is
    // still running.
    m_pendingRename = OutlineEditing::blockRange(index, levels()).end;
    send({StructureOp::Insert{index, level, exportLabels(m_language).section}});
}

QMenu* OutlineList::makeSectionMenu(int index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QList<int> levelList = levels();
    // The commands are worked out from the levels as they are now and copied into the actions, so
    // a menu is good only for the outline it was built from.
    const OutlineEditing::MenuCommands commands = OutlineEditing::menuCommands(index, levelList);
    const int ordinal = m_sections[index].ordinal.value_or(index);
    const int level = m_sections[index].level;
    // A missing command shows as a disabled entry, so the menu keeps the same entries in the same
    // places for each section.
    const auto add = [&](const QString& title, const std::optional<StructureOp>& op) {
        QAction* action = menu->addAction(title);
        action->setEnabled(op.has_value());
        if (op)
            connect(action, &QAction::triggered, this, [this, command = *op] { send(command); });
    };
    connect(menu->addAction(u"Rename"_s), &QAction::triggered, this, [this, ordinal] { beginRename(ordinal); });
    menu->addSeparator();
    add(u"Promote"_s, commands.promote);
    add(u"Demote"_s, commands.demote);
    menu->addSeparator();
    connect(menu->addAction(u"Add Section Below"_s), &QAction::triggered, this,
        [this, index, level] { addSection(index, level); });
    QAction* subsection = menu->addAction(u"Add Subsection"_s);
    subsection->setEnabled(commands.canAddSubsection);
    // One level deeper than the section; the entry is enabled only below level 3, so this never
    // asks for a level 4.
    connect(subsection, &QAction::triggered, this, [this, index, level] { addSection(index, level + 1); });
    menu->addSeparator();
    add(u"Move Up"_s, commands.moveUp);
    add(u"Move Down"_s, commands.moveDown);
    if (m_offersTargets) {
        menu->addSeparator();
        const QString title = m_sections[index].text;
        connect(menu->addAction(m_targets.contains(ordinal) ? u"Change Length Target…"_s : u"Set Length Target…"_s),
            &QAction::triggered, this, [this, ordinal, title] { Q_EMIT targetEditRequested(ordinal, title); });
    }
    return menu;
}

void OutlineList::setTargets(const QHash<int, SectionLengths::Entry>& targets, bool offersTargets)
{
    if (targets == m_targets && offersTargets == m_offersTargets)
        return;
    m_targets = targets;
    m_offersTargets = offersTargets;
    // A repaint is enough because rows fetch their readout while painting, and it leaves a title
    // that is being edited untouched. offersTargets matters only to the next menu built.
    for (QWidget* row : std::as_const(m_rows))
        row->update();
}

void OutlineList::setAbstractLengths(const QList<LengthCount>& counts, const std::optional<LengthLimit>& limit)
{
    if (counts == m_abstractLengths && limit == m_abstractLimit)
        return;
    m_abstractLengths = counts;
    m_abstractLimit = limit;
    showAbstractReadout();
}

QString OutlineList::abstractReadout(bool* exceeds) const
{
    if (exceeds != nullptr)
        *exceeds = false;
    if (!m_abstractLimit || m_abstracts.isEmpty())
        return {};
    QStringList parts;
    // One limit applies to each abstract separately: the counts are not added up, and a single one
    // past the limit marks the whole readout.
    for (const LengthCount& count : m_abstractLengths) {
        parts.append(countText(count, m_abstractLimit, m_abstractLimit->unit));
        if (exceeds != nullptr && SectionLengths::exceeds(count, *m_abstractLimit))
            *exceeds = true;
    }
    return parts.join(u" \u00B7 "_s);
}

void OutlineList::showAbstractReadout()
{
    if (m_abstractReadout == nullptr)
        return;
    bool exceeds = false;
    // The call fills `exceeds` as well as giving the text, so it has to come before the colour is
    // chosen. With no limit or no abstracts the text is empty and the label hides.
    m_abstractReadout->setText(abstractReadout(&exceeds));
    m_abstractReadout->setVisible(!m_abstractReadout->text().isEmpty());
    QPalette colours = m_abstractReadout->palette();
    colours.setColor(QPalette::WindowText,
        exceeds ? lengthWarningColour() : PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.8));
    m_abstractReadout->setPalette(colours);
}

QString OutlineList::readout(int index, bool* exceeds) const
{
    // Reset first, so that a caller gets false from the early returns too.
    if (exceeds != nullptr)
        *exceeds = false;
    if (index < 0 || index >= m_sections.size() || !m_sections[index].ordinal)
        return {};
    const auto found = m_targets.constFind(*m_sections[index].ordinal);
    if (found == m_targets.cend())
        return {};
    if (exceeds != nullptr)
        *exceeds = SectionLengths::exceeds(found->count, found->target);
    return countText(found->count, found->target, found->target.unit);
}

void OutlineList::startDrag(int index)
{
    const OutlineItem& item = m_sections[index];
    if (!item.ordinal)
        return;
    auto* mime = new QMimeData;
    // The drag carries the ordinal as decimal text. slotAt and dropEvent read it back and use it
    // as an index into the levels.
    mime->setData(dragMimeType(), QByteArray::number(*item.ordinal));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    QPixmap preview(220, m_rows[index]->height());
    preview.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(preview.rect()), 6, 6);
        painter.fillPath(shape, palette().color(QPalette::Window));
        painter.setFont(rowFont(item.level));
        painter.setPen(rowColour(item.level, false));
        painter.drawText(QRectF(preview.rect()).adjusted(rowPaddingX, 0, -rowPaddingX, 0),
            Qt::AlignLeft | Qt::AlignVCenter, item.text);
    }
    drag->setPixmap(preview);
    // Blocks until the drop or a cancel. dropEvent may run inside it and the sections may be
    // replaced, so `item` must not be used afterwards.
    drag->exec(Qt::MoveAction);
    // Hides the indicator however the drag ended, including a cancel.
    showSlot(std::nullopt);
}

std::optional<OutlineEditing::DropSlot> OutlineList::slotAt(QPoint position, const QMimeData* mime) const
{
    if (!m_isEditable || mime == nullptr || !mime->hasFormat(dragMimeType()))
        return std::nullopt;
    bool ok = false;
    // Data that is not a number is refused here; a number outside the outline is refused by
    // dropSlot.
    const int dragged = mime->data(dragMimeType()).toInt(&ok);
    if (!ok || m_rows.isEmpty())
        return std::nullopt;
    // Below the last row counts as its lower part.
    int row = int(m_rows.size()) - 1;
    for (int i = 0; i < m_rows.size(); ++i) {
        // QRect's bottom is its last pixel, hence the + 1: a 28-pixel row at 0 covers y 0 to 27. A
        // pointer over the abstracts' header is above the first row's bottom and so falls to row
        // 0.
        if (position.y() < m_rows[i]->geometry().bottom() + 1) {
            row = i;
            break;
        }
    }
    const QWidget* target = m_rows[row];
    // The frame of a title being edited is no OutlineSectionRow and has no extra space on top.
    auto* sectionRow = dynamic_cast<const OutlineSectionRow*>(target);
    const int labelTop = sectionRow != nullptr ? sectionRow->labelTop() : 0;
    // Measured from the label, not the widget, so the drop zones match what is seen. For a level-1
    // row at y 40 a pointer at 58 gives 58 - 40 - 6 = 12, still in the upper 14 points. Clamping
    // to 0 puts the space above the label in the upper part as well.
    const QPointF inRow(position.x() - target->x(), std::max(0, position.y() - target->y() - labelTop));
    return OutlineEditing::dropSlot(row, inRow, dragged, levels());
}

void OutlineList::showSlot(std::optional<OutlineEditing::DropSlot> slot)
{
    m_activeSlot = slot;
    if (!slot || m_rows.isEmpty()) {
        m_indicator->hide();
        return;
    }
    // A gap equal to the number of rows has no row to sit above, so the line goes under the last
    // one.
    const int y = slot->gap < m_rows.size() ? m_rows[slot->gap]->geometry().top() : m_rows.last()->geometry().bottom();
    // The line starts where a heading of that level would: level 3 gives 2 * 10 + 8 = 28.
    const int left = (slot->level - 1) * 10 + rowPaddingX;
    m_indicator->setGeometry(left, std::max(0, y - 1), std::max(0, width() - left - rowPaddingX), 2);
    m_indicator->show();
    m_indicator->raise();
}

void OutlineList::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting the enter is what makes move and drop events follow; drags of other formats are
    // left alone.
    if (m_isEditable && event->mimeData()->hasFormat(dragMimeType()))
        event->acceptProposedAction();
}

void OutlineList::dragMoveEvent(QDragMoveEvent* event)
{
    const std::optional<OutlineEditing::DropSlot> slot = slotAt(event->position().toPoint(), event->mimeData());
    showSlot(slot);
    // Places where nothing would change are ignored, so the cursor shows that a drop there does
    // nothing.
    if (slot)
        event->acceptProposedAction();
    else
        event->ignore();
}

void OutlineList::dragLeaveEvent(QDragLeaveEvent*)
{
    showSlot(std::nullopt);
}

void OutlineList::dropEvent(QDropEvent* event)
{
    // Worked out again from the drop's own position and not taken from the last move, which may
    // have been elsewhere.
    const std::optional<OutlineEditing::DropSlot> slot = slotAt(event->position().toPoint(), event->mimeData());
    showSlot(std::nullopt);
    if (!slot) {
        event->ignore();
        return;
    }
    // No check is needed here: a slot exists only if slotAt has read this number and found it in
    // range.
    const int dragged = event->mimeData()->data(dragMimeType()).toInt();
    event->acceptProposedAction();
    // The rows keep their order for now; they move when setOutline brings the changed outline.
    send(OutlineEditing::dropMove(dragged, *slot, int(m_sections.size())));
}

} // namespace lumivarka
