/*
 * Reduces a text to a canonical form, each line first and then the end, and folds the result into
 * one number.
 */
#include "model/SourceHash.h"

#include <QList>

namespace lumivarka {

namespace {

constexpr quint64 fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 fnvPrime = 0x100000001b3ULL;

QStringView withoutTrailingSpacesAndTabs(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.first(end);
}

} // namespace

QString normalizedSourceHash(QStringView source)
{
    QList<QStringView> lines;
    for (const QStringView line : source.tokenize(u'\n'))
        lines.append(withoutTrailingSpacesAndTabs(line));
    // Runs after the trimming, so a last line of blanks counts as empty.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QString normalized;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            normalized += u'\n';
        normalized += lines[i];
    }

    quint64 hash = fnvOffsetBasis;
    for (const char byte : normalized.toUtf8()) {
        // The cast stops a byte above 0x7F from being sign-extended where char is signed.
        hash ^= static_cast<quint8>(byte);
        hash *= fnvPrime;
    }
    return QString::number(hash, 16);
}

} // namespace lumivarka
