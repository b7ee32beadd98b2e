/*
 * Turns dates and word counts into short display texts. The two-argument time label does the work
 * and takes the present as a parameter; the other overload passes in the clock's time.
 */
#include "review/ReviewLabels.h"

#include "richtext/AuthorColors.h"

#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace lumivarka::reviewLabels {

namespace {

QString unitsAgo(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + u' ' + (count == 1 ? singular : plural) + u" ago"_s;
}

} // namespace

QString relativeTimeLabel(Date date, Date now)
{
    const double elapsed = now.secondsSinceReferenceDate() - date.secondsSinceReferenceDate();
    // A NaN or infinite difference has to stop here, because converting it to an integer below
    // would be undefined.
    if (!std::isfinite(elapsed) || elapsed < 60)
        return u"just now"_s;
    const qint64 seconds = qint64(elapsed);
    // Months are a flat 30 days and years 365, and division rounds down: 29 days give "4 wk. ago",
    // 364 days "12 mo. ago".
    constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour, week = 7 * day, month = 30 * day,
                     year = 365 * day;
    if (seconds < hour)
        return unitsAgo(seconds / minute, u"min."_s, u"min."_s);
    if (seconds < day)
        return unitsAgo(seconds / hour, u"hr."_s, u"hr."_s);
    if (seconds < week)
        return unitsAgo(seconds / day, u"day"_s, u"days"_s);
    if (seconds < month)
        return unitsAgo(seconds / week, u"wk."_s, u"wk."_s);
    if (seconds < year)
        return unitsAgo(seconds / month, u"mo."_s, u"mo."_s);
    return unitsAgo(seconds / year, u"yr."_s, u"yr."_s);
}

QString relativeTimeLabel(Date date)
{
    return relativeTimeLabel(date, Date::now());
}

QString wordDeltaLabel(qint64 wordCount, std::optional<qint64> previousWordCount)
{
    // From 10 words to 9 the delta is -1, shown as the minus sign, "1" and the singular "word".
    const qint64 delta = wordCount - previousWordCount.value_or(0);
    if (delta == 0)
        return u"No text change"_s;
    const qint64 size = std::llabs(delta);
    return (delta > 0 ? u"+"_s : QString(QChar(0x2212))) + QString::number(size) + u" word"_s
        + (size == 1 ? QString() : u"s"_s);
}

QColor authorColor(QStringView key)
{
    const QList<QColor>& palette = authorColorPalette();
    return palette.value(fnv1aHash32(key), palette.value(0));
}

} // namespace lumivarka::reviewLabels
