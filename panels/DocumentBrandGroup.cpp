/*
 * Shows the paper's brand next to a menu and an update button, and carries out the choices made
 * there. Both the menu entries and the button end in apply, which reads the brand folder, computes
 * the new settings and only then touches the paper, so a failure at either step leaves it
 * unchanged. Signals from the paper and the store lead back to refresh, which redraws the label
 * and button from their current state; the menu is instead refilled each time it opens.
 */
#include "panels/DocumentBrandGroup.h"

#include "brands/BrandApplication.h"
#include "brands/BrandFolder.h"
#include "brands/BrandLibrary.h"
#include "brands/BrandLibraryStore.h"
#include "document/BrandLook.h"
#include "document/PaperContent.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "theme/PlatformColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Sets both roles because labels draw their text with WindowText and tool buttons with ButtonText.
void setForeground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QFont sized(QFont font, double points, QFont::Weight weight)
{
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

DocumentBrandGroup::DocumentBrandGroup(
    PaperContent* paper, BrandLibraryStore* store, QUndoStack* undoStack, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
    , m_store(store)
    , m_undoStack(undoStack)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FormSectionHeader(u"Appearance"_s, this));
    auto* group = new InsetGroup(this);
    column->addWidget(group);

    auto* row = new QWidget(group);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 12, 7);
    line->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(u"Brand"_s, row);
    title->setFont(sized(title->font(), 13, QFont::Normal));
    titles->addWidget(title);
    m_failure = new QLabel(row);
    m_failure->setObjectName(u"brandFailure"_s);
    m_failure->setFont(sized(m_failure->font(), 10, QFont::Normal));
    m_failure->setWordWrap(true);
    setForeground(m_failure, PlatformColors::secondaryLabelColor());
    m_failure->hide();
    titles->addWidget(m_failure);
    line->addLayout(titles, 1);

    m_update = new QToolButton(row);
    m_update->setText(u"Update"_s);
    m_update->setAutoRaise(true);
    m_update->setFont(sized(m_update->font(), 12, QFont::Medium));
    setForeground(m_update, PlatformColors::controlAccentColor());
    line->addWidget(m_update);

    m_menu = new QMenu(row);
    m_menuButton = new QToolButton(row);
    m_menuButton->setMenu(m_menu);
    // The button has no action of its own, so a press opens the menu at once.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    // The label carries its own chevron.
    m_menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    m_menuButton->setFont(sized(m_menuButton->font(), 12, QFont::Medium));
    setForeground(m_menuButton, PlatformColors::secondaryLabelColor());
    m_menuButton->setToolTip(
        u"The brand this paper follows: its accent, typeface, logo and figure style, within Lumivarka's designs."_s);
    line->addWidget(m_menuButton);
    group->addRow(row);

    connect(m_update, &QToolButton::clicked, this, [this] {
        if (m_paper == nullptr)
            return;
        // The newer version is looked up again at the click instead of being kept from the last
        // refresh, so a library that has changed since is respected; with nothing newer the click
        // does nothing.
        if (const auto newer = m_store->library().newerVersion(m_paper->settings().brand))
            apply(*newer);
    });
    // Built when it opens, so a library changed in Settings shows at once.
    connect(m_menu, &QMenu::aboutToShow, this, &DocumentBrandGroup::rebuildMenu);
    connect(m_store, &BrandLibraryStore::libraryChanged, this, &DocumentBrandGroup::refresh);
    // Without a paper the group still works as a display: the label reads "None", and apply and
    // removeBrand return early.
    if (paper != nullptr)
        connect(paper, &PaperContent::settingsChanged, this, &DocumentBrandGroup::refresh);
    // Fills the menu once up front, so brandMenu() has its actions before the first opening.
    rebuildMenu();
    refresh();
}

QString DocumentBrandGroup::failureText() const
{
    // Asks isHidden rather than isVisible, because a label inside a window not yet shown is not
    // visible even though its failure is current.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void DocumentBrandGroup::apply(const BrandLibraryEntry& entry)
{
    if (m_paper == nullptr)
        return;
    const auto fail = [&](const QString& description) {
        m_failure->setText(u"Couldn't apply "_s + entry.name + u": "_s + description);
        m_failure->show();
    };
    // The folder is located by the entry's id under the store's root; the name serves only for
    // messages and the reference given to applyBrand.
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(m_store->root(), entry.id));
    if (!bundle) {
        fail(bundle.error().description());
        return;
    }
    const std::expected<BrandApplicationResult, BrandParseError> applied
        = applyBrand(BrandEntryRef{entry.id, entry.name}, *bundle, m_paper->settings());
    if (!applied) {
        fail(applied.error().errorDescription());
        return;
    }
    // An earlier failure is cleared only once both steps have succeeded, before the paper changes.
    m_failure->clear();
    m_failure->hide();
    // The undo stack is held by a QPointer, so data() gives null once it is destroyed, and the
    // change is then made without an undo step.
    m_paper->applyBrandLook(BrandLook::fromSettings(applied->settings), applied->brandFiles, applied->media,
        m_undoStack.data(), u"Apply Brand"_s);
}

void DocumentBrandGroup::removeBrand()
{
    // A paper that follows no brand is left alone, so choosing nothing over nothing makes no undo
    // step.
    if (m_paper == nullptr || !m_paper->settings().brand)
        return;
    m_failure->clear();
    m_failure->hide();
    m_paper->removeBrand(m_undoStack.data());
}

void DocumentBrandGroup::refresh()
{
    const std::optional<DocumentBrand> brand = m_paper != nullptr ? m_paper->settings().brand : std::nullopt;
    m_menuButton->setText((brand ? brand->name : u"None"_s) + u"  ▾"_s);
    const std::optional<BrandLibraryEntry> newer = m_store->library().newerVersion(brand);
    // The button exists all the time and is only hidden, so it can reappear when the library or
    // the paper's settings change.
    m_update->setVisible(newer.has_value());
    if (newer)
        m_update->setToolTip(u"The library has a newer "_s + newer->name + u". Apply it to this paper."_s);
}

void DocumentBrandGroup::rebuildMenu()
{
    // Clearing deletes the actions the menu owns, and their connections with them, so rebuilding
    // does not make a choice fire twice.
    m_menu->clear();
    const std::optional<DocumentBrand> brand = m_paper != nullptr ? m_paper->settings().brand : std::nullopt;
    QAction* none = m_menu->addAction(u"None"_s);
    none->setCheckable(true);
    none->setChecked(!brand);
    // Clicking a checkable action toggles it first: "None" chosen while already checked arrives as
    // false and is ignored. The lost check mark returns at the next rebuild.
    connect(none, &QAction::triggered, this, [this](bool on) {
        if (on)
            removeBrand();
    });
    const QList<BrandLibraryEntry>& entries = m_store->library().brands;
    if (!entries.isEmpty())
        m_menu->addSeparator();
    for (const BrandLibraryEntry& entry : entries) {
        QAction* item = m_menu->addAction(entry.name);
        item->setCheckable(true);
        const bool followed = brand && brand->id == entry.id;
        item->setChecked(followed);
        // The brand followed is left only through "None" or another entry,
        // and re-applied only through "Update".
        if (followed)
            continue;
        // Captures the id by value, not the loop's reference, and looks the entry up when chosen.
        // A brand renamed meanwhile is applied under its current name, and one deleted meanwhile
        // does nothing.
        connect(item, &QAction::triggered, this, [this, id = entry.id] {
            if (const auto current = m_store->library().entry(id))
                apply(*current);
        });
    }
    m_menu->addSeparator();
    QAction* manage = m_menu->addAction(u"Manage Brands…"_s);
    // Checked at every rebuild, so a listener connected after construction enables the item the
    // next time the menu opens.
    manage->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&DocumentBrandGroup::manageBrandsRequested)));
    connect(manage, &QAction::triggered, this, &DocumentBrandGroup::manageBrandsRequested);
}

} // namespace lumivarka
