/*
 * Merges, parses and stores a paper's runtime pins and lock texts. Merging works on a copy of the
 * local record and settles each value and date pair separately, by date. Lock text is cut into
 * lines by lockEntries(), each line is accepted or dropped by lockEntry(), and normalizedLock()
 * writes the accepted entries back out; lockText() builds the same "name==version" form straight
 * from installed packages. Reading and writing JSON share the key constants below, so changing one
 * affects both directions.
 */
#include "model/ComputeEnvironment.h"

#include "model/PackageSpec.h"
#include "platform/Json.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString pythonVersionKey = u"pythonVersion"_s;
const QString pythonVersionAtKey = u"pythonVersionAt"_s;
const QString rVersionKey = u"rVersion"_s;
const QString rVersionAtKey = u"rVersionAt"_s;
const QString pythonLockKey = u"pythonLock"_s;
const QString pythonLockAtKey = u"pythonLockAt"_s;
const QString rLockKey = u"rLock"_s;
const QString rLockAtKey = u"rLockAt"_s;

// Overwrites value and at together or leaves both alone. Since a cleared value is an absent one
// with a date, a pin set at 10:00 here and cleared at 11:00 in the other copy ends up cleared.
void takeLaterPair(std::optional<QString>& value, std::optional<Date>& at, const std::optional<QString>& otherValue,
    const std::optional<Date>& otherAt)
{
    // The epoch stands in for the comparison only; at itself stays absent unless the other pair
    // wins. An undated local value therefore yields to any date after 1970, but not to one exactly
    // at the epoch, because the tie test below needs both dates.
    const Date mine = at.value_or(Date::unixEpoch());
    const Date theirs = otherAt.value_or(Date::unixEpoch());
    // Two copies that set different values at the same instant must still
    // agree after merging each other; the tie goes to the greater value.
    // Undated pairs (written before values carried dates) stay local.
    const bool otherWinsTie = at && otherAt && theirs == mine && otherValue > value;
    if (theirs > mine || otherWinsTie) {
        value = otherValue;
        at = otherAt;
    }
}

// Spelled out as ranges because QChar::isLetterOrNumber() would also accept letters and digits of
// other scripts.
bool isASCIIAlphanumeric(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Separator_Space takes in spaces such as U+00A0 but neither CR nor LF, so a CR at the end of a
// line survives trimming and then makes the version invalid.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

void writeText(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void writeDate(QJsonObject& object, const QString& key, const std::optional<Date>& value)
{
    if (value)
        object.insert(key, json::fromDate(*value));
}

} // namespace

ComputeEnvironment ComputeEnvironment::merged(const ComputeEnvironment& other) const
{
    // The four pairs are settled independently, so the result may hold the Python version of one
    // copy and the Python lock of the other.
    ComputeEnvironment result = *this;
    takeLaterPair(result.pythonVersion, result.pythonVersionAt, other.pythonVersion, other.pythonVersionAt);
    takeLaterPair(result.rVersion, result.rVersionAt, other.rVersion, other.rVersionAt);
    takeLaterPair(result.pythonLock, result.pythonLockAt, other.pythonLock, other.pythonLockAt);
    takeLaterPair(result.rLock, result.rLockAt, other.rLock, other.rLockAt);
    return result;
}

bool isDottedVersionNumber(QStringView text)
{
    const auto pieces = text.split(u'.');
    if (pieces.size() < 1 || pieces.size() > 3)
        return false;
    return std::all_of(pieces.begin(), pieces.end(), [](QStringView piece) {
        return !piece.isEmpty()
            && std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    });
}

bool containsNonVersionCharacter(QStringView text)
{
    // The empty text passes this test, so a caller that needs a version has to check for emptiness
    // itself, as lockEntry() does.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return !isASCIIAlphanumeric(c) && c != u'.' && c != u'+' && c != u'!' && c != u'_' && c != u'-';
    });
}

std::optional<std::pair<QString, QString>> ComputeEnvironment::lockEntry(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line[start]))
        ++start;
    // The bound on start matters for a line of spaces only: the first loop has already moved start
    // to end, and the view below comes out empty.
    while (end > start && isHorizontalSpace(line[end - 1]))
        --end;
    const QStringView trimmed = line.sliced(start, end - start);
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return std::nullopt;
    // "a=1" gives one part and "a==1==2" three, so both are dropped. "a===1" does give two, but
    // its version "=1" fails the check on the first character. So does "a == 1", whose version
    // starts with a space.
    const auto parts = trimmed.split(u"==");
    if (parts.size() != 2)
        return std::nullopt;
    const QStringView name = parts[0];
    const QStringView version = parts[1];
    // The emptiness check has to come before front(), which must not be called on an empty view.
    if (!PackageSpec::isValidName(name) || version.isEmpty() || !isASCIIAlphanumeric(version.front())
        || containsNonVersionCharacter(version))
        return std::nullopt;
    // The parts are views into the caller's text, so they are copied to let the entry outlive it.
    return std::pair{name.toString(), version.toString()};
}

QList<std::pair<QString, QString>> ComputeEnvironment::lockEntries(QStringView lock)
{
    // Only a bare LF ends a line; a CR LF pair stays inside its line, so
    // every copy of the program reads a lock with CR LF line ends alike.
    QList<std::pair<QString, QString>> entries;
    qsizetype start = 0;
    // Takes the text from start up to, but not including, end. start moves past the line feed even
    // when the line is empty or rejected, so one bad line does not affect the next.
    const auto take = [&](qsizetype end) {
        if (end > start)
            if (auto entry = lockEntry(lock.sliced(start, end - start)))
                entries.append(std::move(*entry));
        start = end + 1;
    };
    // In "a==1\nb==2\r\nc==3" only the first LF ends a line. The rest stays one line with two "=="
    // in it and is dropped, leaving a==1 as the sole entry. The test for index 0 keeps the look
    // back inside the text.
    for (qsizetype index = 0; index < lock.size(); ++index)
        if (lock[index] == u'\n' && (index == 0 || lock[index - 1] != u'\r'))
            take(index);
    // Picks up a last line that has no LF after it. When the text does end in a bare LF, start
    // already equals the size and nothing is added.
    take(lock.size());
    return entries;
}

std::optional<QString> ComputeEnvironment::normalizedLock(QStringView lock)
{
    const auto entries = lockEntries(lock);
    if (entries.isEmpty())
        return std::nullopt;
    // Entries keep the order and duplicates of the text; unlike lockText(), nothing is sorted
    // here.
    QStringList lines;
    for (const auto& [name, version] : entries)
        lines.append(name + u"=="_s + version);
    return lines.join(u'\n');
}

std::optional<QString> ComputeEnvironment::lockText(const QList<InstalledPackage>& packages)
{
    QList<InstalledPackage> kept;
    for (const InstalledPackage& package : packages)
        if (!package.name.isEmpty() && !package.version.isEmpty() && !package.editableLocation)
            kept.append(package);
    if (kept.isEmpty())
        return std::nullopt;
    // Lower-casing puts "numpy" before "Pandas"; plain UTF-16 order would reverse them, as
    // capitals come first. The names themselves are written with their case unchanged.
    std::stable_sort(kept.begin(), kept.end(),
        [](const InstalledPackage& a, const InstalledPackage& b) { return a.name.toLower() < b.name.toLower(); });
    QStringList lines;
    for (const InstalledPackage& package : kept)
        lines.append(package.name + u"=="_s + package.version);
    return lines.join(u'\n');
}

std::optional<ComputeEnvironment> ComputeEnvironment::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    // A value may arrive here without its date; merged() then ranks it at the epoch.
    return ComputeEnvironment{
        .pythonVersion = json::toString(object.value(pythonVersionKey)),
        .pythonVersionAt = json::toDate(object.value(pythonVersionAtKey)),
        .rVersion = json::toString(object.value(rVersionKey)),
        .rVersionAt = json::toDate(object.value(rVersionAtKey)),
        .pythonLock = json::toString(object.value(pythonLockKey)),
        .pythonLockAt = json::toDate(object.value(pythonLockAtKey)),
        .rLock = json::toString(object.value(rLockKey)),
        .rLockAt = json::toDate(object.value(rLockAtKey)),
    };
}

QJsonObject ComputeEnvironment::toJson() const
{
    // Values and dates are written independently, so a cleared value still leaves its date in the
    // record and the clearing can reach another copy.
    QJsonObject object;
    writeText(object, pythonVersionKey, pythonVersion);
    writeDate(object, pythonVersionAtKey, pythonVersionAt);
    writeText(object, rVersionKey, rVersion);
    writeDate(object, rVersionAtKey, rVersionAt);
    writeText(object, pythonLockKey, pythonLock);
    writeDate(object, pythonLockAtKey, pythonLockAt);
    writeText(object, rLockKey, rLock);
    writeDate(object, rLockAtKey, rLockAt);
    return object;
}

} // namespace lumivarka
