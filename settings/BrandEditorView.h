#pragma once

// BrandEditorView — one brand of the library open for editing, in place of
// the Brands list: the head, colours, typography, logos and designs sections
// over one BrandEditorSession, with export and delete in the header and the
// failure line below the sections.
//
// Edits are saved 0.4 s after the last one, and at once when the user goes
// back. When the edits cannot be saved (a colour without a name of its own, a
// write that fails) going back is refused: the editor stays with the edits
// and the line says why, so nothing is lost by leaving. leave() is the same
// step for the Settings window when it switches areas or closes.
//
// Main thread only.

#include "settings/BrandEditorSession.h"

#include <QTimer>
#include <QWidget>

class QLabel;

namespace lumivarka {

class BrandDesigns;
class BrandHero;
class BrandLogos;
class BrandPalette;
class BrandSection;
class BrandTypography;
class SettingsPane;

class BrandEditorView final : public QWidget {
    Q_OBJECT
public:
    BrandEditorView(BrandLibraryStore& store, const BrandLibraryEntry& entry, QWidget* parent = nullptr);
    ~BrandEditorView() override;

    static constexpr int autosaveDelayMs = 400;

    const BrandEditorSession& session() const { return m_session; }

    // Saves what is pending. True when the editor may go; false when the edits
    // stay, with the reason on the failure line.
    bool leave();
    // leave(), then backRequested() when it may go.
    void goBack();
    bool exportTo(const QString& destination);
    // Deletes without asking; goes back on success.
    bool deleteBrand();
    // Asks first, as the trash button does.
    void confirmDelete();

    BrandHero* hero() const { return m_hero; }
    BrandPalette* colours() const { return m_palette; }
    BrandTypography* typography() const { return m_typography; }
    BrandLogos* logos() const { return m_logos; }
    BrandDesigns* designs() const { return m_designs; }
    QLabel* problemLabel() const { return m_problem; }
    SettingsPane* pane() const { return m_pane; }
    bool isSavePending() const { return m_autosave.isActive(); }

Q_SIGNALS:
    void backRequested();

private:
    void exportWithPanel();
    void edit(const BrandDraft& draft);
    void render();
    void autosave();

    BrandEditorSession m_session;
    SettingsPane* m_pane = nullptr;
    BrandHero* m_hero = nullptr;
    BrandPalette* m_palette = nullptr;
    BrandTypography* m_typography = nullptr;
    BrandLogos* m_logos = nullptr;
    BrandDesigns* m_designs = nullptr;
    QList<BrandSection*> m_sections;
    QLabel* m_problem = nullptr;
    QTimer m_autosave;
};

} // namespace lumivarka
