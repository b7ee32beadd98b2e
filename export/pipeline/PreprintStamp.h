#pragma once

// The one-line preprint stamp with the paper's date and DOI, shared by every
// export that prints it.

#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QString>

#include <optional>

namespace lumivarka {

// "Preprint · " + the first non-blank date field in the long style of the
// document language (`fallback` in that style when there is none) + " · "
// and the first DOI field's value when that field is not blank. Nothing when
// the stamp is switched off. A date field that cannot be read is shown as
// written rather than replaced by some other date.
std::optional<QString> preprintStampText(const PaperSettings& settings, Date fallback);

} // namespace lumivarka
