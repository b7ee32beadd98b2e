/*
 * Finds the ICU locale for a Qt locale by its language tag, with the locale's name as second
 * choice.
 */
#include "platform/IcuSupport.h"

namespace lumivarka::icu {

::icu::Locale icuLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return ::icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    ::icu::Locale converted = ::icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // A tag that ICU cannot parse is not reported to the caller; a name such as "de_DE" is used
    // instead.
    if (U_FAILURE(status) || converted.isBogus())
        return ::icu::Locale(locale.name().toStdString().c_str());
    return converted;
}

} // namespace lumivarka::icu
