#pragma once

// A reference with the four fields most tests need.

#include "model/Reference.h"

namespace lumivarka::bibliographytest {

inline Reference work(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference reference;
    reference.key = key;
    reference.author = author;
    reference.year = year;
    reference.title = title;
    return reference;
}

} // namespace lumivarka::bibliographytest
