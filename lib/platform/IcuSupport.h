#pragma once

// Conversions between Qt and ICU shared by the ICU wrappers of this folder.
// Internal to lib/platform: users go through TextTransforms, LocaleDates and
// LocaleNumbers and never see ICU types.

#include <QLocale>
#include <QString>
#include <QStringView>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace lumivarka::icu {

// ICU keeps UTF-16 too, so both directions copy the units unchanged.
inline ::icu::UnicodeString toUnicode(QStringView text)
{
    return ::icu::UnicodeString(text.utf16(), static_cast<int32_t>(text.size()));
}

inline QString fromUnicode(const ::icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The ICU locale of a QLocale. The C locale is en_US_POSIX. Otherwise the BCP 47
// name is used, since QLocale::name() drops a script that is not the language's
// usual one ("sr_RS" for Serbian in Latin letters) and ICU fills in what the tag
// leaves implied the same way from CLDR.
::icu::Locale icuLocale(const QLocale& locale);

} // namespace lumivarka::icu
