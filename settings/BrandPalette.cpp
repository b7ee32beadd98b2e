/*
 * Shows the brand's colours as a row of chips and edits the selected one in a row below. Each
 * change copies the draft, alters the copy and commits it, while render() rebuilds the chips from
 * the draft presented last. The selection is kept here by swatch id and is not part of the draft.
 * select() also attaches the shared colour panel, whose colours come back through
 * applyPanelColor(); removing a swatch, hiding the section or destroying it detaches the panel.
 */
#include "settings/BrandPalette.h"

#include "exportsheet/HexColor.h"
#include "settings/BrandPartTitle.h"
#include "settings/ColorPanelBridge.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

constexpr int chipSize = 34;

// Text that does not parse as a colour is drawn as mid grey, the same colour a new swatch starts
// with.
QColor swatchColour(const QString& hex)
{
    return hexColor::colorFromHex(hex).value_or(QColor(128, 128, 128));
}

// A chip: the colour in a circle, with the ring that says selected or accent.
QIcon chipIcon(const QColor& fill, bool selected, bool primary)
{
    QPixmap pixmap(chipSize * 2, chipSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring spans 1 to 33, so its 2-pixel selected pen just fits the 34-pixel chip. The filled
    // circle is 4 further in on each side, from 5 to 29, which leaves a gap between them.
    const QRectF outer(1, 1, chipSize - 2, chipSize - 2);
    // Selection wins over accent: a chip that is both gets the selection ring.
    if (selected)
        painter.setPen(QPen(PlatformColors::controlAccentColor(), 2));
    else if (primary)
        painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.35), 1));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(outer);
    const QRectF circle = outer.adjusted(4, 4, -4, -4);
    painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.08), 1));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

BrandPalette::BrandPalette(QWidget* parent)
    : BrandSection(parent)
{
    setObjectName(u"brandPalette"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(new BrandPartTitle(u"Colours"_s, this));

    auto* chips = new QWidget(this);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(12);
    m_add = new QToolButton(chips);
    m_add->setObjectName(u"addColour"_s);
    m_add->setText(u"+"_s);
    m_add->setFont(SystemFonts::systemFont(12, QFont::DemiBold));
    m_add->setFixedSize(chipSize, chipSize);
    m_add->setToolTip(u"Add a colour"_s);
    // A radius of 17 is half of chipSize, which makes the dashed button round; the two must change
    // together.
    m_add->setStyleSheet(u"QToolButton { border: 1px dashed rgba(128,128,128,90); border-radius: 17px; }"_s);
    m_chipRow->addWidget(m_add);
    m_chipRow->addStretch(1);
    layout->addWidget(chips);
    connect(m_add, &QToolButton::clicked, this, &BrandPalette::addSwatch);

    m_editor = new QWidget(this);
    m_editor->setFixedHeight(24);
    auto* editorLayout = new QHBoxLayout(m_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(14);
    m_name = new QLineEdit(m_editor);
    m_name->setObjectName(u"colourName"_s);
    m_name->setPlaceholderText(u"name"_s);
    m_name->setFont(SystemFonts::systemFont(13, QFont::Medium));
    m_name->setMaximumWidth(180);
    m_name->setFrame(false);
    editorLayout->addWidget(m_name);
    m_hex = new QLabel(m_editor);
    m_hex->setObjectName(u"colourHex"_s);
    m_hex->setFont(SystemFonts::monospacedSystemFont(12));
    m_hex->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editorLayout->addWidget(m_hex);
    editorLayout->addStretch(1);
    m_accent = new QPushButton(m_editor);
    m_accent->setObjectName(u"useAsAccent"_s);
    m_accent->setFlat(true);
    m_accent->setFont(SystemFonts::systemFont(12));
    m_accent->setToolTip(u"Lumivarka's accent and the brand's primary colour"_s);
    editorLayout->addWidget(m_accent);
    m_remove = new QToolButton(m_editor);
    m_remove->setObjectName(u"removeColour"_s);
    m_remove->setAutoRaise(true);
    m_remove->setText(u"\u2715"_s);
    m_remove->setFont(SystemFonts::systemFont(12));
    m_remove->setToolTip(u"Remove this colour"_s);
    editorLayout->addWidget(m_remove);
    layout->addWidget(m_editor);

    m_empty = new QLabel(u"No colours yet. Figures use fennik's defaults."_s, this);
    m_empty->setFont(SystemFonts::systemFont(12));
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    m_empty->setPalette(emptyPalette);
    layout->addWidget(m_empty);

    // Fires for typing only, so the setText() in render() does not come back here. The swatch is
    // found by id because its name is the very thing being changed.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        BrandDraft changed = draft();
        for (BrandDraft::Swatch& swatch : changed.palette) {
            if (m_selected && swatch.id == *m_selected) {
                swatch.name = text;
                break;
            }
        }
        commit(std::move(changed));
    });
    connect(m_accent, &QPushButton::clicked, this, [this] {
        if (m_selected)
            makeAccent(*m_selected);
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_selected)
            remove(*m_selected);
    });
}

BrandPalette::~BrandPalette()
{
    // The panel is shared and outlives this section, so its callback into this object must be
    // dropped here.
    ColorPanelBridge::shared().detach();
}

void BrandPalette::hideEvent(QHideEvent* event)
{
    BrandSection::hideEvent(event);
    ColorPanelBridge::shared().detach();
}

void BrandPalette::addSwatch()
{
    BrandDraft changed = draft();
    BrandDraft::Swatch swatch;
    swatch.id = QUuid::createUuid();
    swatch.name = changed.uniqueSwatchName(u"colour"_s);
    swatch.hex = u"#808080"_s;
    changed.palette.append(swatch);
    // The first colour of a brand without an accent becomes the accent at once; later ones leave
    // it alone.
    if (!changed.primaryID)
        changed.primaryID = swatch.id;
    // Set before the commit so that a redraw it causes already marks the new chip. select()
    // follows the commit because it looks the swatch up in draft().
    m_selected = swatch.id;
    commit(std::move(changed));
    select(swatch.id);
}

void BrandPalette::select(const QUuid& id)
{
    m_selected = id;
    QColor colour(128, 128, 128);
    for (const BrandDraft::Swatch& swatch : draft().palette) {
        if (swatch.id == id) {
            colour = swatchColour(swatch.hex);
            break;
        }
    }
    render();
    // The callback keeps its own copy of the id, so a picked colour goes to the swatch the panel
    // was opened for. The grey set above is what the panel gets if the id is not in the draft.
    ColorPanelBridge::shared().attach(colour, this, [this, id](const QColor& picked) { applyPanelColor(picked, id); });
}

void BrandPalette::makeAccent(const QUuid& id)
{
    BrandDraft changed = draft();
    changed.primaryID = id;
    commit(std::move(changed));
}

void BrandPalette::remove(const QUuid& id)
{
    BrandDraft changed = draft();
    changed.palette.removeIf([&id](const BrandDraft::Swatch& swatch) { return swatch.id == id; });
    // Removing the accent passes it to the first colour left: with A, B and C and A as accent,
    // removing A makes B the accent. Removing the last colour leaves none.
    if (changed.primaryID == id)
        changed.primaryID
            = changed.palette.isEmpty() ? std::nullopt : std::optional<QUuid>(changed.palette.constFirst().id);
    // The id may be a reference into m_selected itself, as it is when the remove button calls
    // this, so the reset has to come after its last use.
    m_selected.reset();
    commit(std::move(changed));
    ColorPanelBridge::shared().detach();
    render();
}

void BrandPalette::applyPanelColor(const QColor& colour, const QUuid& id)
{
    const std::optional<QString> hex = hexColor::hexString(colour);
    if (!hex)
        return;
    // A commit is made only if the swatch is found, so a late colour for a removed one does not
    // count as an edit.
    BrandDraft changed = draft();
    for (BrandDraft::Swatch& swatch : changed.palette) {
        if (swatch.id == id) {
            swatch.hex = *hex;
            // Moving the draft away leaves the loop without a valid palette, so the function must
            // return right after this.
            commit(std::move(changed));
            return;
        }
    }
}

void BrandPalette::render()
{
    const BrandDraft& brand = draft();
    // A click on a chip runs select() and then this method while that chip is still emitting its
    // signal. deleteLater() keeps it alive until the event loop runs again; a plain delete would
    // destroy it in mid-call.
    for (QToolButton* chip : std::as_const(m_chips))
        chip->deleteLater();
    m_chips.clear();
    const std::optional<BrandDraft::Swatch> primary = brand.primarySwatch();
    for (const BrandDraft::Swatch& swatch : brand.palette) {
        auto* chip = new QToolButton(m_add->parentWidget());
        chip->setObjectName(u"colourChip"_s);
        chip->setAutoRaise(true);
        chip->setFixedSize(chipSize, chipSize);
        chip->setIconSize(QSize(chipSize, chipSize));
        const bool isPrimary = primary && primary->id == swatch.id;
        chip->setIcon(chipIcon(swatchColour(swatch.hex), m_selected == swatch.id, isPrimary));
        chip->setToolTip(isPrimary ? swatch.name + u" \u2014 the accent"_s : swatch.name);
        chip->setStyleSheet(u"QToolButton { border: none; }"_s);
        // Copied because swatch refers into the draft, which may be replaced before the chip is
        // clicked.
        const QUuid id = swatch.id;
        connect(chip, &QToolButton::clicked, this, [this, id] { select(id); });
        // The number of chips so far is the insert position, so they land at 0, 1, 2 and so on,
        // ahead of the add button and the stretch.
        m_chipRow->insertWidget(int(m_chips.size()), chip);
        m_chips.append(chip);
    }

    // Stays null when nothing is selected or the selected id has left the palette. The editor row
    // is then hidden, and the hint appears only if there are no colours at all.
    const BrandDraft::Swatch* selected = nullptr;
    for (const BrandDraft::Swatch& swatch : brand.palette) {
        if (m_selected && swatch.id == *m_selected) {
            selected = &swatch;
            break;
        }
    }
    m_editor->setVisible(selected != nullptr);
    m_empty->setVisible(selected == nullptr && brand.palette.isEmpty());
    if (selected == nullptr)
        return;
    // Skipped when equal, to keep the cursor in place while the user types.
    if (m_name->text() != selected->name)
        m_name->setText(selected->name);
    m_hex->setText(selected->hex);
    const bool isPrimary = primary && primary->id == selected->id;
    m_accent->setText(isPrimary ? u"\u2605 Accent"_s : u"\u2606 Use as accent"_s);
    m_accent->setEnabled(!isPrimary);
    QPalette accentPalette = m_accent->palette();
    accentPalette.setColor(
        QPalette::ButtonText, isPrimary ? PlatformColors::controlAccentColor() : PlatformColors::secondaryLabelColor());
    m_accent->setPalette(accentPalette);
}

} // namespace lumivarka
