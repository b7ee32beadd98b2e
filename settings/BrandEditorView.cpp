/*
 * Runs the page that edits one brand, passing data between its sections and the session that holds
 * the draft and the bundle. A section hands over a whole changed draft; edit() stores it, redraws,
 * and starts the autosave timer if something is unsaved. render() presents the session's draft and
 * bundle to the sections, so a change in one shows in the others: a new accent in the palette
 * recolours the name in the hero. Failed saves, exports and deletes show through the session's
 * problem text, which render() puts on the last line.
 */
#include "settings/BrandEditorView.h"

#include "settings/BrandDesigns.h"
#include "settings/BrandHero.h"
#include "settings/BrandLogos.h"
#include "settings/BrandPalette.h"
#include "settings/BrandTypography.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSymbolButton.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

BrandEditorView::BrandEditorView(BrandLibraryStore& store, const BrandLibraryEntry& entry, QWidget* parent)
    : QWidget(parent)
    , m_session(store, entry)
{
    setObjectName(u"brandEditor"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), SettingsPane::Back::shown, this);
    layout->addWidget(m_pane);
    connect(m_pane, &SettingsPane::backRequested, this, &BrandEditorView::goBack);

    auto* exportButton
        = new SettingsSymbolButton(u"square.and.arrow.up"_s, u"Export for fennik and Quarto\u2026"_s, m_pane);
    connect(exportButton, &QAbstractButton::clicked, this, &BrandEditorView::exportWithPanel);
    m_pane->addAccessory(exportButton);
    auto* trash = new SettingsSymbolButton(u"trash"_s, u"Delete this brand\u2026"_s, m_pane);
    connect(trash, &QAbstractButton::clicked, this, &BrandEditorView::confirmDelete);
    m_pane->addAccessory(trash);

    m_hero = new BrandHero(this);
    m_palette = new BrandPalette(this);
    m_typography = new BrandTypography(this);
    m_logos = new BrandLogos(this);
    m_designs = new BrandDesigns(this);
    m_sections = {m_hero, m_palette, m_typography, m_logos, m_designs};
    for (BrandSection* section : std::as_const(m_sections)) {
        m_pane->addContent(section);
        connect(section, &BrandSection::edited, this, &BrandEditorView::edit);
    }
    // Stores the files without redrawing or starting the timer. BrandLogos sends the bundle ahead
    // of the draft that names the new file, and edit() does both when that draft arrives.
    connect(
        m_logos, &BrandSection::bundleEdited, this, [this](const BrandBundle& bundle) { m_session.setBundle(bundle); });
    connect(m_logos, &BrandSection::problemChanged, this, [this](const std::optional<QString>& problem) {
        m_session.setProblem(problem);
        render();
    });

    m_problem = new QLabel(this);
    m_problem->setObjectName(u"brandProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->setFont(SystemFonts::systemFont(11));
    m_problem->setContentsMargins(12, 0, 12, 0);
    QPalette palette = m_problem->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
    m_problem->setPalette(palette);
    m_pane->addContent(m_problem);

    // Starting a running timer restarts its interval, so a burst of edits ends in one save: edits
    // at 0, 300 and 600 ms are saved at 1000 ms.
    m_autosave.setSingleShot(true);
    m_autosave.setInterval(autosaveDelayMs);
    connect(&m_autosave, &QTimer::timeout, this, &BrandEditorView::autosave);

    // Loading comes last because render() uses the section list and the problem label, which must
    // exist by then.
    m_session.load();
    render();
}

BrandEditorView::~BrandEditorView()
{
    // The page asks leave() before it lets the editor go; whatever is still
    // pending here (a window torn down) is saved if it can be.
    m_session.savePending();
}

bool BrandEditorView::leave()
{
    // The save happens right here, so the delayed one is cancelled. If it is refused, the timer
    // stays stopped until the next edit, and render() shows the reason.
    m_autosave.stop();
    const bool mayGo = m_session.savePending();
    render();
    return mayGo;
}

void BrandEditorView::goBack()
{
    if (leave())
        Q_EMIT backRequested();
}

bool BrandEditorView::exportTo(const QString& destination)
{
    const bool exported = m_session.exportTo(destination);
    render();
    return exported;
}

void BrandEditorView::exportWithPanel()
{
    QFileDialog dialog(window(), QString(), QString());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as the folder to be exported usually does
    // not.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, u"Export"_s);
    dialog.setWindowTitle(
        u"Exports a folder with _brand.yml and the fonts and logos it names, as fennik and Quarto read it."_s);
    dialog.selectFile(m_session.displayName());
    // The check for an empty selection also protects constFirst(), which needs at least one
    // element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    exportTo(dialog.selectedFiles().constFirst());
}

bool BrandEditorView::deleteBrand()
{
    // Stopped first so that the timer starts no save once the brand is gone.
    m_autosave.stop();
    if (!m_session.deleteBrand()) {
        render();
        return false;
    }
    Q_EMIT backRequested();
    return true;
}

void BrandEditorView::confirmDelete()
{
    QMessageBox box(QMessageBox::Warning, u"Delete \u201C"_s + m_session.displayName() + u"\u201D?"_s,
        u"Delete \u201C"_s + m_session.displayName() + u"\u201D?"_s, QMessageBox::Cancel, window());
    box.setInformativeText(u"Papers that use it keep their own copy."_s);
    QPushButton* confirm = box.addButton(u"Delete Brand"_s, QMessageBox::DestructiveRole);
    box.exec();
    // exec() gives no standard button value for a custom button, so the clicked one is compared by
    // pointer. Cancel and Escape both end here without deleting.
    if (box.clickedButton() == confirm)
        deleteBrand();
}

void BrandEditorView::edit(const BrandDraft& draft)
{
    m_session.setDraft(draft);
    render();
    // Asked after each edit: a timer left from an earlier edit is cancelled when the session has
    // nothing more to save.
    if (m_session.hasUnsavedChanges())
        m_autosave.start();
    else
        m_autosave.stop();
}

void BrandEditorView::autosave()
{
    m_session.savePending();
    render();
}

void BrandEditorView::render()
{
    // Both parts are dereferenced below, so a brand that failed to load hides the sections and
    // leaves just the problem line.
    const bool loaded = m_session.draft() && m_session.bundle();
    for (BrandSection* section : std::as_const(m_sections)) {
        section->setVisible(loaded);
        if (loaded)
            section->present(*m_session.draft(), *m_session.bundle());
    }
    m_problem->setText(m_session.problem().value_or(QString()));
    m_problem->setVisible(m_session.problem().has_value());
}

} // namespace lumivarka
