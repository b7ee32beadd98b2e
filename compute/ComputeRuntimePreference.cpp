/*
 * Turns the stored setting into a preference, then narrows a preference to the runtime a language
 * can really use.
 */
#include "compute/ComputeRuntimePreference.h"

#include "platform/PreferencesStore.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

ComputeRuntimePreference currentComputeRuntimePreference(const PreferencesStore& defaults)
{
    // An unset key gives an empty optional, which equals neither text and so ends as native.
    const std::optional<QString> stored = defaults.stringValue(computeRuntimePreferenceKey);
    if (stored == u"off"_s)
        return ComputeRuntimePreference::off;
    if (stored == u"web"_s)
        return ComputeRuntimePreference::web;
    return ComputeRuntimePreference::native;
}

ComputeRuntimePreference resolvedComputeRuntime(
    ComputeLanguage language, ComputeRuntimePreference preference, bool nativeAvailable)
{
    if (preference == ComputeRuntimePreference::off)
        return ComputeRuntimePreference::off;
    // LaTeX fails this test even with native preferred and available, so it runs on the web.
    if (language != ComputeLanguage::latex && preference == ComputeRuntimePreference::native && nativeAvailable)
        return ComputeRuntimePreference::native;
    return ComputeRuntimePreference::web;
}

} // namespace lumivarka
