#pragma once

// The part a person plays on the title page: author, investigator or collaborator.
// Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class ContributorRole { author, investigator, collaborator };

template <>
struct EnumInfo<ContributorRole> {
    static constexpr std::array table{
        EnumCase{ContributorRole::author, u"author"},
        EnumCase{ContributorRole::investigator, u"investigator"},
        EnumCase{ContributorRole::collaborator, u"collaborator"},
    };
};

} // namespace lumivarka
