/*
 * Shows cited references and missing keys as clickable rows and turns clicks and menu choices into
 * signals that carry the key. setReferences throws the old rows away and builds new ones, found
 * references first and unresolved keys after them. makeRowMenu relies on that order to tell from a
 * row's index which kind it is. The stored references and the rows are therefore replaced
 * together.
 */
#include "inspector/CitedReferencesList.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// A two-line row: the key (accent, or red with a warning mark when missing)
// over a secondary line; the whole padded area takes clicks.
class CitedRow final : public QAbstractButton {
public:
    // The key is the button's text. The height is the sum of the padding and the two lines that
    // paintEvent draws, so a change to one needs the same change in the other. The custom menu
    // policy makes a right click emit customContextMenuRequested, which setReferences connects to.
    CitedRow(const QString& key, const QString& detail, bool missing, QWidget* parent)
        : QAbstractButton(parent)
        , m_detail(detail)
        , m_missing(missing)
    {
        setText(key);
        setAccessibleName(key);
        setFocusPolicy(Qt::NoFocus);
        setContextMenuPolicy(Qt::CustomContextMenu);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(6 + keyMetrics().height() + 2 + QFontMetrics(detailFont()).height() + 6);
    }

    QString detail() const { return m_detail; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor keyColour = m_missing ? PlatformColors::systemRedColor() : PlatformColors::controlAccentColor();
        // x is where the key starts: 8, or 8 + 10 + 5 = 23 after the warning mark. The second line
        // starts at 8 in both cases.
        int x = 8;
        const int keyTop = 6;
        const int keyHeight = keyMetrics().height();
        if (m_missing) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(keyColour);
            // The triangle is 10 wide and runs from 5 above the middle of the key's line to 4
            // below it.
            const double mid = keyTop + keyHeight / 2.0;
            painter.drawPolygon(QPolygonF{{x + 5.0, mid - 5}, {x + 10.0, mid + 4}, {x + 0.0, mid + 4}});
            painter.setPen(Qt::white);
            painter.setFont(SystemFonts::systemFont(7, QFont::Bold));
            painter.drawText(QRectF(x, mid - 3, 10, 7), Qt::AlignCenter, u"!"_s);
            x += 10 + 5;
        }
        painter.setPen(keyColour);
        painter.setFont(keyFont());
        // The cut width equals the width of the rectangle, so a long key ends in an ellipsis and
        // is not clipped.
        painter.drawText(QRect(x, keyTop, width() - x - 8, keyHeight), Qt::AlignLeft | Qt::AlignVCenter,
            keyMetrics().elidedText(text(), Qt::ElideRight, width() - x - 8));
        painter.setPen(PlatformColors::secondaryLabelColor());
        painter.setFont(detailFont());
        const QFontMetrics detailMetrics(detailFont());
        painter.drawText(QRect(8, keyTop + keyHeight + 2, width() - 16, detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(m_detail, Qt::ElideRight, width() - 16));
    }

private:
    // The constructor and paintEvent share these fonts, so the fixed height fits what is drawn.
    static QFont keyFont() { return SystemFonts::systemFont(13, QFont::DemiBold); }
    static QFontMetrics keyMetrics() { return QFontMetrics(keyFont()); }
    static QFont detailFont() { return SystemFonts::systemFont(11); }

    QString m_detail;
    bool m_missing;
};

} // namespace

// The empty-state label is created once and stays first in the layout; setReferences only shows or
// hides it.
CitedReferencesList::CitedReferencesList(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_empty = new QLabel(u"No references cited yet"_s, this);
    m_empty->setFont(SystemFonts::systemFont(12, QFont::DemiBold));
    QPalette colours = m_empty->palette();
    colours.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    m_empty->setPalette(colours);
    m_empty->setContentsMargins(8, 6, 8, 6);
    m_layout->addWidget(m_empty);
}

void CitedReferencesList::setReferences(const CitedReferences& references)
{
    // Kept for makeRowMenu, which looks up the key by row index when a menu is opened.
    m_references = references;
    // Deleting a row also removes it from the layout and drops its connections. The list must be
    // cleared right after, since rows() hands out its pointers.
    qDeleteAll(m_rows);
    m_rows.clear();
    const auto add = [this](const QString& key, const QString& detail, bool missing, const QString& help) {
        auto* row = new CitedRow(key, detail, missing, this);
        row->setToolTip(help);
        // Taken before the append, so it is the position this row is about to get.
        const int index = int(m_rows.size());
        connect(row, &QAbstractButton::clicked, this, [this, key] { Q_EMIT scrollRequested(key); });
        // The click point is relative to the row and has to be mapped to the screen. popup returns
        // at once, so the menu cannot be deleted here and deletes itself on closing.
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, index](QPoint at) {
            QMenu* menu = makeRowMenu(index, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(at));
        });
        m_layout->addWidget(row);
        m_rows.append(row);
    };
    for (const Reference& reference : references.items)
        add(reference.key, CitedReferences::summary(reference), false,
            u"Scroll to the first citation of @"_s + reference.key);
    for (const QString& key : references.unresolved)
        add(key, u"No library entry — will export broken"_s, true,
            u"Scroll to the citation of @"_s + key + u" — add the reference in the Bibliography Library"_s);
    m_empty->setVisible(m_rows.isEmpty());
}

// Read when a menu is built, so a menu already open does not change.
void CitedReferencesList::setLibraryAvailable(bool available)
{
    m_libraryAvailable = available;
}

// isHidden tells whether the label itself was hidden. It gives the right answer even while the
// whole list is not on screen, where isVisible would be false.
QString CitedReferencesList::emptyText() const
{
    return m_empty->isHidden() ? QString() : m_empty->text();
}

// With 3 found references and 2 unresolved keys, index 2 is the last found one, index 3 is
// unresolved[0], and index 5 gives a menu without items. The index must not be negative. The menu
// belongs to `parent` unless the caller deletes it sooner.
QMenu* CitedReferencesList::makeRowMenu(int index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const qsizetype found = m_references.items.size();
    QAction* item = nullptr;
    if (index < found) {
        // The action keeps its own copy of the key, so it still names the right entry if the list
        // is replaced while the menu is open.
        const QString key = m_references.items[index].key;
        item = menu->addAction(u"Edit in Library…"_s, this, [this, key] { Q_EMIT editRequested(key); });
    } else if (index - found < m_references.unresolved.size()) {
        const QString key = m_references.unresolved[index - found];
        item = menu->addAction(u"Add to Library…"_s, this, [this, key] { Q_EMIT addRequested(key); });
    }
    if (item != nullptr)
        item->setEnabled(m_libraryAvailable);
    return menu;
}

} // namespace lumivarka
