#include "platform/TextTransforms.h"

#include "platform/IcuSupport.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace lumivarka::icu {

namespace {

// Building "Any-Latin" compiles dozens of rule sets, so each thread keeps the
// one it built; a transliterator must not be used by two threads at once.
const ::icu::Transliterator* anyToLatin()
{
    thread_local const std::unique_ptr<::icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<::icu::Transliterator> created(
            ::icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return transliterator.get();
}

// Decomposes, drops nonspacing marks and composes again. ICU's normaliser
// instances are process-wide singletons, safe to share between threads.
std::optional<::icu::UnicodeString> withoutMarks(const ::icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const ::icu::Normalizer2* nfd = ::icu::Normalizer2::getNFDInstance(status);
    const ::icu::Normalizer2* nfc = ::icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::nullopt;
    const ::icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_FAILURE(status))
        return std::nullopt;

    ::icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        i += U16_LENGTH(c);
    }
    ::icu::UnicodeString composed = nfc->normalize(bare, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return composed;
}

} // namespace

std::optional<QString> toLatin(const QString& text)
{
    const ::icu::Transliterator* transliterator = anyToLatin();
    if (!transliterator)
        return std::nullopt;
    ::icu::UnicodeString converted = toUnicode(text);
    transliterator->transliterate(converted);
    return fromUnicode(converted);
}

std::optional<QString> strippingDiacritics(const QString& text)
{
    const std::optional<::icu::UnicodeString> stripped = withoutMarks(toUnicode(text));
    if (!stripped)
        return std::nullopt;
    return fromUnicode(*stripped);
}

QString foldCaseAndDiacritics(const QString& text, const QLocale& locale)
{
    const bool turkic = locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
    ::icu::UnicodeString folded = toUnicode(text);
    folded.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    // Folding can itself leave marks ("İ" folds to "i" and a combining dot), so
    // the marks go after it.
    const std::optional<::icu::UnicodeString> stripped = withoutMarks(folded);
    return fromUnicode(stripped ? *stripped : folded);
}

} // namespace lumivarka::icu
