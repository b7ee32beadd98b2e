/*
 * Draws a light and a dark logo tile and turns picks and removals into changes of the brand. A
 * click opens the picker and passes its result to applyPick(), which adds the bytes to a copy of
 * the bundle, sends that out, and then commits a draft naming the new file. The order matters,
 * since a tile finds its image by looking up the draft's path in the bundle. render() redraws both
 * tiles from those two.
 */
#include "settings/BrandLogos.h"

#include "panels/BrandLogoPicker.h"
#include "settings/BrandPartTitle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Logical pixels, used for the button, its icon and the drawing, so the icon covers the whole
// tile.
constexpr QSize tileSize(168, 84);

// Fixed colours, independent of the system theme, because each tile previews the logo on the
// background it is meant for.
QColor tileColour(BrandLogos::Slot slot)
{
    return slot == BrandLogos::Slot::light ? QColor(Qt::white) : QColor::fromRgbF(0.11f, 0.11f, 0.11f);
}

QIcon tileIcon(BrandLogos::Slot slot, const std::optional<QImage>& logo)
{
    // The pixmap is 336 by 168 device pixels with a ratio of 2, so the painter still works in 168
    // by 84 coordinates and the icon stays sharp on high-density screens.
    QPixmap pixmap(tileSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel outline inside the pixmap; on the edge itself, half
    // of the stroke would be cut off.
    shape.addRoundedRect(QRectF(0.5, 0.5, tileSize.width() - 1, tileSize.height() - 1), 10, 10);
    painter.fillPath(shape, tileColour(slot));
    painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.08), 1));
    painter.drawPath(shape);
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(tileSize)).adjusted(14, 14, -14, -14);
    if (logo) {
        // The inner area is 140 by 56, centred on (84, 42). A 280 by 56 logo is scaled to 140 by
        // 28 and drawn at (14, 28).
        QSizeF size = QSizeF(logo->size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(
            inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawImage(target, *logo);
    } else {
        painter.setFont(SystemFonts::systemFont(14, QFont::Medium));
        painter.setPen(slot == BrandLogos::Slot::light ? QColor(0, 0, 0, 89) : QColor(255, 255, 255, 128));
        painter.drawText(inner, Qt::AlignCenter, u"+"_s);
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

BrandLogos::BrandLogos(QWidget* parent)
    : BrandSection(parent)
{
    setObjectName(u"brandLogos"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    layout->addWidget(new BrandPartTitle(u"Logo"_s, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    for (const Slot slot : {Slot::light, Slot::dark}) {
        const QString caption = slot == Slot::light ? u"Light"_s : u"Dark"_s;
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* tile = new QToolButton(this);
        tile->setObjectName(slot == Slot::light ? u"lightLogoTile"_s : u"darkLogoTile"_s);
        tile->setAutoRaise(true);
        tile->setFixedSize(tileSize);
        tile->setIconSize(tileSize);
        tile->setStyleSheet(u"QToolButton { border: none; padding: 0; }"_s);
        tile->setToolTip(u"Choose the logo for "_s + caption.toLower() + u" backgrounds"_s);
        // The slot is captured by value, so each tile keeps its own. The picker's result goes on
        // unchecked, as applyPick() handles all three outcomes.
        connect(tile, &QToolButton::clicked, this, [this, slot] { applyPick(slot, pickLogoImage(window())); });
        column->addWidget(tile);
        auto* captionRow = new QHBoxLayout;
        captionRow->setSpacing(8);
        auto* label = new QLabel(caption, this);
        label->setFont(SystemFonts::systemFont(11));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
        label->setPalette(palette);
        captionRow->addWidget(label);
        auto* remove = new QPushButton(u"Remove"_s, this);
        remove->setFlat(true);
        remove->setFont(SystemFonts::systemFont(11));
        QPalette removePalette = remove->palette();
        removePalette.setColor(QPalette::ButtonText, PlatformColors::controlAccentColor());
        remove->setPalette(removePalette);
        connect(remove, &QPushButton::clicked, this, [this, slot] { removeLogo(slot); });
        captionRow->addWidget(remove);
        captionRow->addStretch(1);
        column->addLayout(captionRow);
        row->addLayout(column);
        (slot == Slot::light ? m_lightTile : m_darkTile) = tile;
        (slot == Slot::light ? m_lightRemove : m_darkRemove) = remove;
    }
    row->addStretch(1);
    layout->addLayout(row);
}

void BrandLogos::applyPick(Slot slot, const LogoPick& pick)
{
    // Nothing was picked: the draft, the bundle and any problem shown earlier stay as they are.
    if (std::holds_alternative<std::monostate>(pick))
        return;
    if (const QString* failure = std::get_if<QString>(&pick)) {
        Q_EMIT problemChanged(*failure);
        return;
    }
    const PickedLogo& picked = std::get<PickedLogo>(pick);
    BrandBundle files = bundle();
    QString name;
    // Eight hex digits of a UUID can repeat, so a new name is drawn until the bundle has no file
    // under it. A png pick gives a name such as logos/3fa9c21b.png.
    do {
        name = u"logos/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower() + u'.'
            + picked.extension;
    } while (files.files.contains(name));
    files.files.insert(name, picked.bytes);
    // Sent before the commit so that the session already has the bytes when the draft names them;
    // the other way round, a redraw would find no file and show the plus sign.
    Q_EMIT bundleEdited(files);
    BrandDraft changed = draft();
    (slot == Slot::light ? changed.logo : changed.darkLogo) = name;
    present(changed, files);
    commit(std::move(changed));
    // A successful pick clears the text that a failed one may have left.
    Q_EMIT problemChanged(std::nullopt);
}

void BrandLogos::removeLogo(Slot slot)
{
    // The bundle is untouched, so no bundleEdited is sent, and the other slot keeps its path.
    BrandDraft changed = draft();
    (slot == Slot::light ? changed.logo : changed.darkLogo).reset();
    commit(std::move(changed));
}

void BrandLogos::render()
{
    for (const Slot slot : {Slot::light, Slot::dark}) {
        const std::optional<QString>& path = slot == Slot::light ? draft().logo : draft().darkLogo;
        std::optional<QImage> image;
        if (path && bundle().files.contains(*path))
            image = drawableImage(bundle().files.value(*path));
        tile(slot)->setIcon(tileIcon(slot, image));
        // Depends on the path, not on the image: a path whose file is missing or cannot be drawn
        // shows the plus sign but can still be removed.
        removeButton(slot)->setVisible(path.has_value());
    }
}

} // namespace lumivarka
