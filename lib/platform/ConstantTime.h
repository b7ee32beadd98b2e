#pragma once

#include <QByteArray>

namespace lumivarka {

// Compares secrets without stopping at the first difference, so that the
// time taken tells nothing about how much of a guessed or forged one was
// right.
inline bool equalInConstantTime(const QByteArray& left, const QByteArray& right)
{
    if (left.size() != right.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

} // namespace lumivarka
