/*
 * Maps what is known about Python and R to the state, text and button of a status row, and
 * shortens paths and counts for display. The functions keep no state and start nothing; they pick
 * a result from their arguments alone. For Python an installation or removal in progress, or a
 * failed one, outranks the connection probe. For R the user's preference outranks it. Only then
 * does the probe's outcome choose the row.
 */
#include "runtime/RuntimeStatusRows.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

QString uvMissingText()
{
    return u"Python works, but uv is missing — environments need it."_s;
}

QString uvFallbackText()
{
    return u"Until uv is installed, code runs on this Python with the packages it has, without a separate environment per paper."_s;
}

RuntimeStatus pythonRuntimeStatus(
    const ManagedRuntimePhase& phase, const RuntimeConnectionStatus& connection, bool uvMissing, bool customPython)
{
    using State = RuntimeStatus;
    if (const auto* installing = std::get_if<ManagedRuntimePhase::Installing>(&phase.value))
        return {State::Working{installing->fraction, installing->label}, std::nullopt};
    if (const auto* failed = std::get_if<ManagedRuntimePhase::Failed>(&phase.value)) {
        // The Python the paper runs on still runs: the row keeps saying which.
        std::optional<QString> detail;
        // Only ready and invalid connections know a path; with the others the failure is shown
        // without a detail.
        if (const auto* ready = std::get_if<RuntimeConnectionStatus::Ready>(&connection.value))
            detail = ready->path;
        else if (const auto* invalid = std::get_if<RuntimeConnectionStatus::Invalid>(&connection.value))
            detail = invalid->path;
        return {State::Attention{failed->message, detail}, RuntimeAction::retryInstall};
    }
    if (std::holds_alternative<ManagedRuntimePhase::Removing>(phase.value))
        return {State::Working{std::nullopt, u"Removing…"_s}, std::nullopt};
    // Reached when the installer has nothing of its own to report, so the probe decides.
    return std::visit(
        [&](const auto& value) -> RuntimeStatus {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, RuntimeConnectionStatus::Unavailable>)
                return {State::WebFallback{u"Runs on the Web runtime until a native Python is set up."_s},
                    RuntimeAction::installManaged};
            else if constexpr (std::is_same_v<T, RuntimeConnectionStatus::Ready>) {
                // A working Python still asks for attention without uv, and the install button
                // takes the place of removal.
                if (uvMissing)
                    return {State::Attention{uvMissingText(), value.path}, RuntimeAction::installUV};
                // A Python the user picked is not the app's to remove, so that row has no button.
                return {State::Ready{value.version, value.path},
                    customPython ? std::nullopt : std::optional(RuntimeAction::removeManaged)};
            } else if constexpr (std::is_same_v<T, RuntimeConnectionStatus::Invalid>) {
                QString message = value.message;
                // Swaps the short text for the fuller one. The comparison is on the exact wording,
                // so if the probe's text changes, it is shown unchanged.
                if (uvMissing && message == u"Python works, but uv is missing.")
                    message = uvMissingText();
                // Installing uv is the only remedy offered here; an interpreter that is invalid
                // while uv is present gets no button.
                return {State::Attention{message, value.path},
                    uvMissing ? std::optional(RuntimeAction::installUV) : std::nullopt};
            } else {
                return {State::Checking{}, std::nullopt};
            }
        },
        connection.value);
}

RuntimeStatus rRuntimeStatus(ComputeRuntimePreference preference, const RuntimeConnectionStatus& connection)
{
    using State = RuntimeStatus;
    // Web and off return before the probe is looked at, so even a ready R is not shown under them.
    if (preference == ComputeRuntimePreference::web)
        return {State::WebFallback{u"The Web runtime is selected above."_s}, std::nullopt};
    if (preference == ComputeRuntimePreference::off)
        return {State::Off{}, std::nullopt};
    // Apart from checking, each outcome offers the choice of another Rscript, a working one
    // included.
    return std::visit(
        [](const auto& value) -> RuntimeStatus {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, RuntimeConnectionStatus::Unavailable>)
                return {State::WebFallback{u"R runs in the web sandbox (WebR) until connected to an installed R."_s},
                    RuntimeAction::chooseRscript};
            else if constexpr (std::is_same_v<T, RuntimeConnectionStatus::Ready>)
                return {State::Ready{value.version, value.path}, RuntimeAction::chooseRscript};
            else if constexpr (std::is_same_v<T, RuntimeConnectionStatus::Invalid>)
                return {State::Attention{value.message, value.path}, RuntimeAction::chooseRscript};
            else
                return {State::Checking{}, std::nullopt};
        },
        connection.value);
}

// With the home folder /home/me, "/home/me/.local/bin/uv" first becomes "~/.local/bin/uv" and then
// "~/…/bin/uv".
QString abbreviatedPath(const QString& path, const QString& homeFolder)
{
    QString shown = path;
    // The slash in the prefix keeps /home/me2 from being taken for a path inside /home/me.
    if (!homeFolder.isEmpty() && (path == homeFolder || path.startsWith(homeFolder + u'/')))
        shown = u"~"_s + path.mid(homeFolder.size());
    const QStringList pieces = shown.split(u'/', Qt::SkipEmptyParts);
    // Up to three pieces are shown whole, as in "/usr/bin/python3"; from four on, the first and
    // the last two remain.
    if (pieces.size() < 4)
        return shown;
    // Splitting dropped the leading slash, so an absolute path gets it back.
    return (shown.startsWith(u'/') ? u"/"_s : QString()) + pieces.first() + u"/…/"_s + pieces.at(pieces.size() - 2)
        + u'/' + pieces.last();
}

// Counts below one are left out: 1 and 3 give "1 paper · 3 downloads", 0 and 1 give "1 download",
// and two zeros give an empty text.
QString environmentCountsText(int paperCount, int downloadCount)
{
    QStringList parts;
    if (paperCount >= 1)
        parts << u"%1 paper%2"_s.arg(paperCount).arg(paperCount == 1 ? QString() : u"s"_s);
    if (downloadCount >= 1)
        parts << u"%1 download%2"_s.arg(downloadCount).arg(downloadCount == 1 ? QString() : u"s"_s);
    return parts.join(u" · "_s);
}

} // namespace lumivarka
