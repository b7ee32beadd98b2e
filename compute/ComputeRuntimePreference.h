#pragma once

// Where code runs, app-wide: in native worker processes, in the web engines,
// or not at all. Stored by the settings window; native by default.

#include "model/ComputeLanguage.h"
#include "platform/RawEnum.h"

namespace lumivarka {

class PreferencesStore;

enum class ComputeRuntimePreference { native, web, off };

template <>
struct EnumInfo<ComputeRuntimePreference> {
    static constexpr std::array table{
        EnumCase{ComputeRuntimePreference::native, u"native"},
        EnumCase{ComputeRuntimePreference::web, u"web"},
        EnumCase{ComputeRuntimePreference::off, u"off"},
    };
};

inline const QString computeRuntimePreferenceKey = QStringLiteral("lumivarka.computeRuntimePreference");

// Read at each call: exactly "off" or "web" give those, anything else native.
ComputeRuntimePreference currentComputeRuntimePreference(const PreferencesStore& defaults);

// Where `language` actually runs: off stays off; native only for Python and R
// with the native preference and a native runtime available; else web.
ComputeRuntimePreference resolvedComputeRuntime(
    ComputeLanguage language, ComputeRuntimePreference preference, bool nativeAvailable);

} // namespace lumivarka
