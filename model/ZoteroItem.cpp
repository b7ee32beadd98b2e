#include "model/ZoteroItem.h"

#include "model/CSLReference.h"
#include "platform/Json.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

Reference referenceFromZoteroItem(const ZoteroItem& item, const QSet<QString>& taken)
{
    const QJsonObject record = json::parseObject(item.csl).value_or(QJsonObject());
    std::optional<Reference> mapped = referenceFromCSL(record, std::nullopt);
    if (!mapped) {
        mapped.emplace();
        mapped->title = json::toString(record.value(u"title"_s)).value_or(QString());
        mapped->entryType = u"misc"_s;
    }
    Reference reference = std::move(*mapped);

    // The manager's key is taken without blanks around it: a key with blanks
    // could never be cited, yet would pass the trimming validity test.
    const QString ownKey = unicode::trimmingWhitespaceAndNewlines(item.citationKey.value_or(QString()));
    if (Reference::isValidKey(ownKey) && !taken.contains(ownKey))
        reference.key = ownKey;
    else
        reference.key = Reference::makeKey(reference.author, reference.year, taken);
    return reference;
}

} // namespace lumivarka
