/*
 * Switches one stacked layout between the brand list and an editor for a single brand. Imports and
 * creations go to the store, and the list is rebuilt from the store's library after each of them
 * and on libraryChanged. Opening a brand first makes the current editor leave, which it may
 * refuse. m_editor and m_editingID are set together in showEditor() and cleared together in
 * dropEditor().
 */
#include "settings/BrandsSettingsPage.h"

#include "brands/BrandLibraryStore.h"
#include "formkit/InsetGroup.h"
#include "settings/BrandEditorView.h"
#include "settings/BrandRow.h"
#include "settings/SettingsEmptyRow.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSymbolButton.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

BrandsSettingsPage::BrandsSettingsPage(BrandLibraryStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(u"brandsSettingsPage"_s);
    m_stack = new QStackedLayout(this);
    m_list = new SettingsPane(u"Brands"_s, SettingsPane::Back::none, this);
    auto* importButton = new SettingsSymbolButton(
        u"square.and.arrow.down"_s, u"Import a brand.yml with the fonts and logos it names"_s, m_list);
    connect(importButton, &QAbstractButton::clicked, this, &BrandsSettingsPage::importWithPanel);
    m_list->addAccessory(importButton);
    auto* create = new SettingsSymbolButton(u"plus"_s, u"Create a brand"_s, m_list);
    connect(create, &QAbstractButton::clicked, this, &BrandsSettingsPage::createNewBrand);
    m_list->addAccessory(create);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(u"brandsError"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(SystemFonts::systemFont(11));
    m_errorLabel->setContentsMargins(12, 0, 12, 0);
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
    m_errorLabel->setPalette(palette);
    m_errorLabel->hide();
    m_stack->addWidget(m_list);

    connect(&m_store, &BrandLibraryStore::libraryChanged, this, &BrandsSettingsPage::libraryChanged);
    // The first call finds m_group null, and so also puts the error label, still outside the
    // list's layout, below the new group.
    renderList();
}

void BrandsSettingsPage::importWithPanel()
{
    QFileDialog dialog(window(), u"Choose brand.yml files. Importing one that's already here updates it."_s);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(u"Brand files (*.yml *.yaml)"_s);
    if (dialog.exec() != QDialog::Accepted)
        return;
    importBrandFiles(dialog.selectedFiles());
}

void BrandsSettingsPage::importBrandFiles(const QStringList& files)
{
    QStringList failures;
    for (const QString& file : files) {
        // Each import works on a copy taken from the store at that moment, so a failed file leaves
        // the stored library as it was and the second file sees what the first one added.
        BrandLibrary copy = m_store.library();
        const std::expected<BrandLibraryEntry, BrandImportError> imported = copy.importBrand(file, m_store.root());
        if (imported)
            m_store.setLibrary(std::move(copy));
        else
            failures.append(QFileInfo(file).fileName() + u": "_s + describe(imported.error()));
    }
    // Replaces the message of the last run, also with none when nothing failed; two bad files give
    // "Couldn't import a.yml: …; b.yml: …".
    m_error = failures.isEmpty() ? std::nullopt : std::optional(u"Couldn't import "_s + failures.join(u"; "_s));
    renderList();
}

void BrandsSettingsPage::createNewBrand()
{
    const std::expected<BrandLibraryEntry, BrandImportError> created = m_store.createBrand();
    if (!created) {
        m_error = u"Couldn't create a brand: "_s + describe(created.error());
        renderList();
        return;
    }
    m_error.reset();
    renderList();
    open(created->id);
}

void BrandsSettingsPage::open(const QUuid& id)
{
    // A refusal to leave keeps the current editor in place. The entry is looked up only after the
    // close, so showEditor() can count on finding it.
    if (m_editor != nullptr && !closeEditor())
        return;
    if (!m_store.library().entry(id))
        return;
    showEditor(id);
}

bool BrandsSettingsPage::closeEditor()
{
    if (m_editor == nullptr)
        return true;
    if (!m_editor->leave())
        return false;
    dropEditor();
    return true;
}

bool BrandsSettingsPage::leave()
{
    return closeEditor();
}

// The id must be in the library, as open() has checked, because the entry is dereferenced below.
void BrandsSettingsPage::showEditor(const QUuid& id)
{
    const std::optional<BrandLibraryEntry> entry = m_store.library().entry(id);
    m_editingID = id;
    m_editor = new BrandEditorView(m_store, *entry, this);
    connect(m_editor, &BrandEditorView::backRequested, this, [this] {
        // The editor saved (or the brand is gone) before it asked.
        dropEditor();
    });
    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
}

void BrandsSettingsPage::dropEditor()
{
    m_editingID.reset();
    if (m_editor != nullptr) {
        m_stack->removeWidget(m_editor);
        m_editor->hide();
        // Deletion waits for the event loop because the call may come from the editor's own
        // backRequested signal, with the editor still on the call stack.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_stack->setCurrentWidget(m_list);
    renderList();
}

// With an editor open on a brand that still exists, the editor stays and the list behind it is
// redrawn.
void BrandsSettingsPage::libraryChanged()
{
    // A brand removed behind the editor's back: nothing of it is left to save.
    if (m_editingID && !m_store.library().entry(*m_editingID))
        dropEditor();
    else
        renderList();
}

void BrandsSettingsPage::renderList()
{
    QWidget* old = m_group;
    auto* group = new InsetGroup(this);
    group->setObjectName(u"brandList"_s);
    const QList<BrandLibraryEntry>& brands = m_store.library().brands;
    if (brands.isEmpty())
        group->addRow(new SettingsEmptyRow(u"No brands yet. Create one, or import a brand.yml."_s, group));
    for (const BrandLibraryEntry& entry : brands) {
        auto* row = new BrandRow(entry, m_store.root(), group);
        connect(row, &BrandRow::opened, this, &BrandsSettingsPage::open);
        group->addRow(row);
    }
    QVBoxLayout* content = m_list->contentLayout();
    if (old != nullptr) {
        // replaceWidget() hands back the layout item of the old group, which is deleted here; the
        // group itself goes later, when the event loop runs again.
        delete content->replaceWidget(old, group);
        old->deleteLater();
    } else {
        m_list->addContent(group);
        m_list->addContent(m_errorLabel);
    }
    m_group = group;
    // At once, not when the layout's queued show comes round.
    group->show();
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

} // namespace lumivarka
