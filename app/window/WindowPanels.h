#pragma once

// WindowPanels — which of a document window's four panels is open: the
// inspector sidebar beside the text, and the document setup, reference
// library and package manager drawers over it. At most one is open at a time:
// every request that opens a panel closes the other three first.
//
// The window owns one WindowPanels (created with all panels closed, never
// stored with the paper), shows and hides the panels as panelChanged reports,
// and passes its reduce-motion preference in. Each change tells whether it
// belongs to the window animation (windowAnimation() of the current
// preference) or happens at once; a request reports its changes in the order
// it makes them.
//
// Main thread only.

#include "model/ComputeLanguage.h"

#include <QEasingCurve>
#include <QObject>

#include <optional>

namespace lumivarka {

// The panels that the show and toggle requests address. The setup drawer is
// not among them: only openSetupDrawer() opens it.
enum class SidePanel { inspector, library, packages };

// How panel changes move: a 0.2 s ease-out with reduce motion, otherwise a
// spring (response 0.28 s, damping fraction 0.85) run until it has settled.
struct WindowAnimation {
    QEasingCurve curve;
    int durationMs = 0;
};

WindowAnimation windowAnimation(bool reduceMotion);

class WindowPanels final : public QObject {
    Q_OBJECT
public:
    enum class Panel { inspector, setupDrawer, libraryDrawer, packagesDrawer };
    Q_ENUM(Panel)

    explicit WindowPanels(QObject* parent = nullptr);
    ~WindowPanels() override;

    bool isShown(Panel panel) const;
    bool showInspector() const { return isShown(Panel::inspector); }
    bool showSetupDrawer() const { return isShown(Panel::setupDrawer); }
    bool showLibraryDrawer() const { return isShown(Panel::libraryDrawer); }
    bool showPackagesDrawer() const { return isShown(Panel::packagesDrawer); }
    // The language the package manager drawer opens on.
    std::optional<ComputeLanguage> packageManagerLanguage() const { return m_packageManagerLanguage; }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool value) { m_reduceMotion = value; }
    WindowAnimation animation() const { return windowAnimation(m_reduceMotion); }

    // Closes the other three panels, then sets the given one to `visible`,
    // all in one change of the window animation.
    void showPanel(SidePanel panel, bool visible);
    // The toolbar's "Sidebar" and "Bibliography Library" buttons (and the
    // inspector's manage-library action): flip the panel, closing the others.
    void toggleInspector();
    void toggleLibraryDrawer();
    // Closes the other panels in the window animation, then opens the setup
    // drawer at once.
    void openSetupDrawer();
    // The drawer's "Done": closes it at once.
    void closeSetupDrawer();
    // Closes the other panels in the window animation, then opens the library
    // drawer at once. The window sets where the drawer opens before it asks.
    void openLibraryDrawer();
    // Remembers the language, then opens the package manager drawer, closing
    // the others, in the window animation.
    void openPackageManager(ComputeLanguage language);
    // Closes the drawers at once, asks the window to turn its inspector to
    // the metadata section (metadataSectionRequested), then shows the
    // inspector in the window animation.
    void openMetadataInspector();

Q_SIGNALS:
    // One panel opened or closed; emitted only for real changes.
    void panelChanged(lumivarka::WindowPanels::Panel panel, bool shown, bool animated);
    void metadataSectionRequested();

private:
    void set(Panel panel, bool shown, bool animated);

    bool m_shown[4] = {false, false, false, false};
    std::optional<ComputeLanguage> m_packageManagerLanguage;
    bool m_reduceMotion = false;
};

} // namespace lumivarka
