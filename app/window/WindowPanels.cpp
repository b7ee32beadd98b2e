#include "app/window/WindowPanels.h"

#include <cmath>
#include <numbers>

namespace lumivarka {

namespace {

constexpr double springResponse = 0.28; // seconds per undamped period
constexpr double springDamping = 0.85;
// The spring's envelope falls below a thousandth of the distance after
// ln(1000) / (damping · 2π / response) ≈ 0.362 s; it runs that long.
constexpr int springDurationMs = 362;
constexpr int reducedDurationMs = 200;

// The position of an under-damped spring released at 0 towards 1,
// at `progress` of springDurationMs. The last thousandth is closed at the end
// so that the panel lands exactly.
qreal springCurve(qreal progress)
{
    if (progress >= 1)
        return 1;
    const double omega = 2 * std::numbers::pi / springResponse;
    const double dampedOmega = omega * std::sqrt(1 - springDamping * springDamping);
    const double t = progress * springDurationMs / 1000.0;
    const double envelope = std::exp(-springDamping * omega * t);
    return 1 - envelope * (std::cos(dampedOmega * t) + springDamping * omega / dampedOmega * std::sin(dampedOmega * t));
}

constexpr int indexOf(WindowPanels::Panel panel)
{
    return static_cast<int>(panel);
}

WindowPanels::Panel panelOf(SidePanel panel)
{
    switch (panel) {
    case SidePanel::inspector:
        return WindowPanels::Panel::inspector;
    case SidePanel::library:
        return WindowPanels::Panel::libraryDrawer;
    case SidePanel::packages:
        return WindowPanels::Panel::packagesDrawer;
    }
    return WindowPanels::Panel::inspector;
}

} // namespace

WindowAnimation windowAnimation(bool reduceMotion)
{
    if (reduceMotion)
        return {QEasingCurve(QEasingCurve::OutQuad), reducedDurationMs};
    QEasingCurve spring;
    spring.setCustomType(springCurve);
    return {spring, springDurationMs};
}

WindowPanels::WindowPanels(QObject* parent)
    : QObject(parent)
{
}

WindowPanels::~WindowPanels() = default;

bool WindowPanels::isShown(Panel panel) const
{
    return m_shown[indexOf(panel)];
}

void WindowPanels::set(Panel panel, bool shown, bool animated)
{
    bool& flag = m_shown[indexOf(panel)];
    if (flag == shown)
        return;
    flag = shown;
    Q_EMIT panelChanged(panel, shown, animated);
}

void WindowPanels::showPanel(SidePanel panel, bool visible)
{
    // One animated change: a panel that stays open is not closed and opened
    // again on the way.
    const Panel target = panelOf(panel);
    for (const Panel other : {Panel::inspector, Panel::setupDrawer, Panel::libraryDrawer, Panel::packagesDrawer}) {
        if (other != target)
            set(other, false, true);
    }
    set(target, visible, true);
}

void WindowPanels::toggleInspector()
{
    showPanel(SidePanel::inspector, !showInspector());
}

void WindowPanels::toggleLibraryDrawer()
{
    showPanel(SidePanel::library, !showLibraryDrawer());
}

void WindowPanels::openSetupDrawer()
{
    set(Panel::inspector, false, true);
    set(Panel::libraryDrawer, false, true);
    set(Panel::packagesDrawer, false, true);
    set(Panel::setupDrawer, true, false);
}

void WindowPanels::closeSetupDrawer()
{
    set(Panel::setupDrawer, false, false);
}

void WindowPanels::openLibraryDrawer()
{
    set(Panel::inspector, false, true);
    set(Panel::setupDrawer, false, true);
    set(Panel::packagesDrawer, false, true);
    set(Panel::libraryDrawer, true, false);
}

void WindowPanels::openPackageManager(ComputeLanguage language)
{
    m_packageManagerLanguage = language;
    showPanel(SidePanel::packages, true);
}

void WindowPanels::openMetadataInspector()
{
    set(Panel::setupDrawer, false, false);
    set(Panel::libraryDrawer, false, false);
    set(Panel::packagesDrawer, false, false);
    Q_EMIT metadataSectionRequested();
    set(Panel::inspector, true, true);
}

} // namespace lumivarka
