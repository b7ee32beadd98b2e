/*
 * Turns the three preprint switches into a JSON object and back, with one set of key constants for
 * both directions, so that whatever toJson writes fromJson can look up again.
 */
#include "model/PreprintOptions.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// These texts are the stored format: with one renamed, an object saved earlier lacks that key, and
// the strict read gives up the other two switches with it.
const QString showsLineNumbersKey = u"showsLineNumbers"_s;
const QString showsNoticeKey = u"showsNotice"_s;
const QString showsStampKey = u"showsStamp"_s;

} // namespace

std::optional<PreprintOptions> PreprintOptions::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<bool> lineNumbers = json::toBool(object.value(showsLineNumbersKey));
    const std::optional<bool> notice = json::toBool(object.value(showsNoticeKey));
    const std::optional<bool> stamp = json::toBool(object.value(showsStampKey));
    if (!lineNumbers || !notice || !stamp)
        return std::nullopt;
    return PreprintOptions{.showsLineNumbers = *lineNumbers, .showsNotice = *notice, .showsStamp = *stamp};
}

QJsonObject PreprintOptions::toJson() const
{
    return QJsonObject{
        {showsLineNumbersKey, showsLineNumbers},
        {showsNoticeKey, showsNotice},
        {showsStampKey, showsStamp},
    };
}

} // namespace lumivarka
