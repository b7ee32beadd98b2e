/*
 * Shows the library's default brand on a button and lets its menu change it. A pick goes to
 * setDefault(), which writes a changed copy of the library to the store. After construction the
 * row redraws only when libraryChanged calls render(), so a change made elsewhere shows up the
 * same way.
 */
#include "settings/DefaultBrandRow.h"

#include "brands/BrandLibraryStore.h"
#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

DefaultBrandRow::DefaultBrandRow(BrandLibraryStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(u"defaultBrandRow"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        FormMetrics::rowPaddingX, FormMetrics::rowPaddingY, FormMetrics::rowPaddingX, FormMetrics::rowPaddingY);
    layout->setSpacing(10);
    auto* label = new QLabel(u"Brand"_s, this);
    label->setFont(SystemFonts::systemFont(13));
    label->setMinimumWidth(84);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    label->setPalette(labelPalette);
    layout->addWidget(label);

    m_button = new QPushButton(this);
    m_button->setObjectName(u"defaultBrandMenu"_s);
    m_button->setFlat(true);
    m_button->setFont(SystemFonts::systemFont(13));
    m_button->setToolTip(help);
    m_button->setCursor(Qt::PointingHandCursor);
    m_menu = new QMenu(m_button);
    m_button->setMenu(m_menu);
    layout->addWidget(m_button);
    layout->addStretch(1);

    connect(&m_store, &BrandLibraryStore::libraryChanged, this, &DefaultBrandRow::render);
    // The signal reports later changes only, so the first state is drawn here.
    render();
}

void DefaultBrandRow::setDefault(const std::optional<QUuid>& id)
{
    BrandLibrary library = m_store.library();
    library.defaultBrandID = id;
    m_store.setLibrary(std::move(library));
}

// Rebuilds face and menu from the store; the button and menu objects stay and just the menu's
// actions are replaced, so a removed or renamed brand leaves no old entry behind.
void DefaultBrandRow::render()
{
    const BrandLibrary& library = m_store.library();
    const std::optional<BrandLibraryEntry> current = library.defaultBrand();
    m_button->setText((current ? current->name : u"None"_s));
    QPalette palette = m_button->palette();
    palette.setColor(
        QPalette::ButtonText, current ? PlatformColors::controlAccentColor() : PlatformColors::secondaryLabelColor());
    m_button->setPalette(palette);

    m_menu->clear();
    m_menu->addAction(u"None"_s, this, [this] { setDefault(std::nullopt); });
    m_menu->addSeparator();
    for (const BrandLibraryEntry& entry : library.brands) {
        // The action outlives this loop, so it captures the id by value rather than a reference to
        // the entry.
        const QUuid id = entry.id;
        m_menu->addAction(entry.name, this, [this, id] { setDefault(id); });
    }
}

} // namespace lumivarka
