/*
 * Shows a paper's supplements as rows and takes files dropped on them. Rows are never edited in
 * place by a drop: attachDropped changes the paper, and refresh rebuilds the view from the paper's
 * settings whenever settingsChanged arrives. The same refresh runs once at construction and when
 * editability changes, so the rows, their numbers and the empty hint come from one place. The
 * failure label stands apart from this and changes only with an accepted drop.
 */
#include "panels/SupplementList.h"

#include "document/PaperContent.h"
#include "panels/SupplementAttaching.h"
#include "panels/SupplementRow.h"
#include "theme/PlatformColors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Web links and other non-file URLs are left out, so a mixed drag yields just its local files and
// a drag of links alone yields an empty list.
QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

SupplementList::SupplementList(PaperContent* paper, SupplementDesktop* desktop, bool isEditable, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
    , m_desktop(desktop)
    , m_isEditable(isEditable)
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);

    m_empty = new QLabel(this);
    QFont emptyFont = font();
    emptyFont.setPointSizeF(12);
    emptyFont.setWeight(QFont::DemiBold);
    m_empty->setFont(emptyFont);
    m_empty->setContentsMargins(8, 6, 8, 6);
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    m_empty->setPalette(emptyPalette);
    layout->addWidget(m_empty);

    m_failure = new QLabel(this);
    QFont failureFont = font();
    failureFont.setPointSizeF(11);
    m_failure->setFont(failureFont);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(8, 0, 8, 0);
    QPalette failurePalette = m_failure->palette();
    failurePalette.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
    m_failure->setPalette(failurePalette);
    m_failure->hide();
    layout->addWidget(m_failure);

    if (paper != nullptr)
        connect(paper, &PaperContent::settingsChanged, this, &SupplementList::refresh);
    refresh();
}

void SupplementList::setEditable(bool editable)
{
    if (editable == m_isEditable)
        return;
    m_isEditable = editable;
    refresh();
}

QString SupplementList::failureText() const
{
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // list's window isn't shown, and the text would be lost.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

bool SupplementList::attachDropped(const QStringList& paths)
{
    if (!m_isEditable || m_paper == nullptr)
        return false;
    const std::optional<QString> failure = supplements::attach(paths, *m_paper, *m_desktop);
    // Each drop replaces the last result, so a drop without failures clears the old message. The
    // return value says that the drop was handled, not that all its files went in.
    m_failure->setText(failure.value_or(QString()));
    m_failure->setVisible(failure.has_value());
    return true;
}

void SupplementList::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only to a widget that accepted the enter event.
    if (m_isEditable && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SupplementList::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_isEditable && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SupplementList::dropEvent(QDropEvent* event)
{
    if (attachDropped(localFiles(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SupplementList::refresh()
{
    const QList<Supplement> records = m_paper != nullptr ? m_paper->settings().supplements : QList<Supplement>();
    // Rows are kept by id and put in the stored order, so a field being typed
    // in survives the settings change its own keystroke made.
    QList<SupplementRow*> kept;
    QList<SupplementRow*> old = m_rows;
    for (qsizetype index = 0; index < records.size(); ++index) {
        const Supplement& record = records[index];
        SupplementRow* row = nullptr;
        for (SupplementRow* candidate : old) {
            // A matched row leaves the old list, so it can't be used twice, and what remains there
            // at the end belongs to removed supplements.
            if (candidate->supplement().id == record.id) {
                row = candidate;
                break;
            }
        }
        if (row != nullptr)
            old.removeOne(row);
        else
            row = new SupplementRow(m_paper, m_desktop, this);
        // Runs for reused rows too, since removing the first of three records turns numbers 2 and
        // 3 into 1 and 2 and may change which row is last.
        row->display(record, static_cast<int>(index) + 1, index == records.size() - 1, m_isEditable);
        kept.append(row);
    }
    // A row may be gone while its own menu is still on the stack.
    for (SupplementRow* row : old) {
        row->hide();
        row->deleteLater();
    }
    // All kept rows leave the layout before any is added back, so the layout ends in stored order:
    // rows A, B with records B, A become B, A. Taking a row out of the layout doesn't destroy it
    // or change its parent.
    for (SupplementRow* row : kept)
        m_rowsLayout->removeWidget(row);
    for (SupplementRow* row : kept) {
        m_rowsLayout->addWidget(row);
        // A child created after its parent was shown starts out hidden.
        row->setVisible(true);
    }
    m_rows = kept;
    m_empty->setText(m_isEditable ? u"Drop files here, or press +"_s : u"No supplements"_s);
    m_empty->setVisible(m_rows.isEmpty());
}

} // namespace lumivarka
