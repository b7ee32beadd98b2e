/*
 * Turns the short format code of a live value into a kind and a number of decimals, and uses that
 * pair to write a captured value as text. fromCode() and code() translate between text and struct
 * through the two suffix helpers, which must stay inverses of each other. format() parses the
 * value, picks the number writer for the kind and passes scientific results through
 * compactExponent().
 */
#include "model/ValueFormat.h"

#include "platform/Numbers.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

int clampedDecimals(qint64 decimals)
{
    // The clamp runs on 64 bits before the narrowing cast, so 4294967298 becomes 6 instead of
    // wrapping to 2.
    return static_cast<int>(std::clamp<qint64>(decimals, 0, 6));
}

QChar suffix(ValueFormat::Kind kind)
{
    switch (kind) {
    case ValueFormat::Kind::decimal:
        return u'f';
    case ValueFormat::Kind::percent:
        return u'%';
    case ValueFormat::Kind::scientific:
        return u'e';
    }
    return u'f';
}

std::optional<ValueFormat::Kind> kindFromSuffix(QChar c)
{
    if (c == u'f')
        return ValueFormat::Kind::decimal;
    if (c == u'%')
        return ValueFormat::Kind::percent;
    if (c == u'e')
        return ValueFormat::Kind::scientific;
    return std::nullopt;
}

} // namespace

std::optional<ValueFormat> ValueFormat::fromCode(QStringView code)
{
    if (code.size() < 3 || !code.startsWith(u'.'))
        return std::nullopt;
    const std::optional<Kind> kind = kindFromSuffix(code.back());
    if (!kind)
        return std::nullopt;
    // Cuts off the full stop and the suffix: ".12f" leaves "12", which clamps to 6, so code() then
    // gives ".6f".
    const std::optional<qint64> decimals = numbers::parseInteger(code.mid(1, code.size() - 2), false);
    if (!decimals)
        return std::nullopt;
    return ValueFormat{.kind = *kind, .decimals = clampedDecimals(*decimals)};
}

QString ValueFormat::code() const
{
    return u'.' + QString::number(clampedDecimals(decimals)) + suffix(kind);
}

QString ValueFormat::format(QStringView value) const
{
    const std::optional<double> number = numbers::parseDouble(unicode::trimmedSpacesAndTabs(value));
    if (!number)
        return value.toString();
    // decimals is a public field that can be set without fromCode(), so it is clamped again here.
    const int places = clampedDecimals(decimals);
    switch (kind) {
    case Kind::decimal:
        return numbers::formatFixed(*number, places);
    case Kind::percent:
        return numbers::formatFixed(*number * 100, places) + u'%';
    case Kind::scientific:
        return compactExponent(numbers::formatScientific(*number, places));
    }
    return value.toString();
}

QString ValueFormat::compactExponent(QStringView text)
{
    const auto e = std::ranges::find_if(text, [](QChar c) { return c == u'e' || c == u'E'; });
    if (e == text.end())
        return text.toString();
    const qsizetype position = e - text.begin();
    QStringView exponent = text.mid(position + 1);
    QString sign;
    if (exponent.startsWith(u'-')) {
        sign = u"-"_s;
        exponent = exponent.mid(1);
    } else if (exponent.startsWith(u'+')) {
        exponent = exponent.mid(1);
    }
    // Runs after the sign is set aside: "-05" leaves "5", and "+00" leaves nothing, which the next
    // line turns into "0".
    while (exponent.startsWith(u'0'))
        exponent = exponent.mid(1);
    const QString digits = exponent.isEmpty() ? u"0"_s : exponent.toString();
    return text.first(position).toString() + u'e' + sign + digits;
}

} // namespace lumivarka
