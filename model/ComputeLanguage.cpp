#include "model/ComputeLanguage.h"

#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

std::optional<ComputeLanguage> computeLanguageFromFenceInfo(QStringView info)
{
    // Only the first word counts; the rest of an info string ("python3 echo=false")
    // belongs to other tools. Words are split at spaces only, so a tab inside
    // stays part of the word and the word matches nothing.
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(info);
    QStringView firstWord;
    for (const QStringView piece : trimmed.tokenize(u' ', Qt::SkipEmptyParts)) {
        firstWord = piece;
        break;
    }
    if (firstWord.isEmpty())
        return std::nullopt;
    const QString word = firstWord.toString().toLower();
    if (word == u"python"_s || word == u"python3"_s || word == u"py"_s)
        return ComputeLanguage::python;
    if (word == u"r"_s)
        return ComputeLanguage::r;
    if (word == u"latex"_s || word == u"math"_s || word == u"tex"_s)
        return ComputeLanguage::latex;
    return std::nullopt;
}

QString languageDisplayName(ComputeLanguage language)
{
    switch (language) {
    case ComputeLanguage::r:
        return u"R"_s;
    case ComputeLanguage::latex:
        return u"LaTeX"_s;
    case ComputeLanguage::python:
        break;
    }
    return u"Python"_s;
}

QString languageDisplayName(QStringView languageRaw)
{
    return languageDisplayName(enumFromRawValue<ComputeLanguage>(languageRaw).value_or(ComputeLanguage::python));
}

} // namespace lumivarka
