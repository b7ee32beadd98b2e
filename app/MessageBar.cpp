/*
 * Keeps the notices on show as rows of a vertical layout, which is itself the record: each row
 * carries its text as a property that notices() and dismiss() read back. m_seen is separate and
 * only grows, so a dismissed text stays refused. addNotice() and dismiss() show or hide the bar as
 * rows come and go, and emit noticesChanged() once the change is made.
 */
#include "app/MessageBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const char* const noticeProperty = "lumivarkaNotice";

} // namespace

MessageBar::MessageBar(QWidget* parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName(u"messageBar"_s);
    setAccessibleName(u"Notices"_s);
    m_rows->setContentsMargins(8, 4, 8, 4);
    m_rows->setSpacing(2);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // tooltip shade set below would not show.
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, shade.color(QPalette::ToolTipBase));
    shade.setColor(QPalette::WindowText, shade.color(QPalette::ToolTipText));
    setPalette(shade);
    hide();
}

void MessageBar::addNotice(const QString& notice)
{
    if (notice.isEmpty() || m_seen.contains(notice))
        return;
    m_seen.append(notice);

    auto* row = new QWidget(this);
    row->setProperty(noticeProperty, notice);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    auto* text = new QLabel(notice, row);
    // The label's default format guesses, so a notice that looks like markup would be rendered
    // instead of shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A notice longer than the window wraps rather than losing its end,
    // which is where it says where the bytes are kept.
    text->setWordWrap(true);
    auto* close = new QToolButton(row);
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(u"Dismiss"_s);
    close->setAccessibleName(u"Dismiss"_s);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, [this, notice] { dismiss(notice); });
    m_rows->addWidget(row);
    show();
    Q_EMIT noticesChanged();
}

void MessageBar::addNotices(const QStringList& notices)
{
    for (const QString& notice : notices)
        addNotice(notice);
}

QStringList MessageBar::notices() const
{
    QStringList shown;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (QWidget* row = m_rows->itemAt(i)->widget())
            shown.append(row->property(noticeProperty).toString());
    }
    return shown;
}

bool MessageBar::dismiss(const QString& notice)
{
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (row == nullptr || row->property(noticeProperty).toString() != notice)
            continue;
        // Leaving the layout at once keeps count() and notices() right when the signal goes out.
        // The row is still a child of the bar, so it is hidden as well, and deletion waits for the
        // event loop because the call may come from the row's own button.
        m_rows->removeWidget(row);
        row->hide();
        row->deleteLater();
        if (m_rows->count() == 0)
            hide();
        Q_EMIT noticesChanged();
        return true;
    }
    return false;
}

} // namespace lumivarka
