#pragma once

// The language a paper is written in. It decides every fixed word that the
// editor and the exports print around the user's text; see DocumentLabels.
// Stored as its two-letter code.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class DocumentLanguage { english, german, french, spanish };

template <>
struct EnumInfo<DocumentLanguage> {
    static constexpr std::array table{
        EnumCase{DocumentLanguage::english, u"en"},
        EnumCase{DocumentLanguage::german, u"de"},
        EnumCase{DocumentLanguage::french, u"fr"},
        EnumCase{DocumentLanguage::spanish, u"es"},
    };
};

} // namespace lumivarka
