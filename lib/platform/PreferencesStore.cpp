/*
 * Keeps named preferences in an INI file, converting typed values to text on the way in and
 * parsing them on the way out. Setters funnel through store(); getters go through storedValue(),
 * most by way of storedText(), and give nothing when the entry is absent or has the wrong form.
 * These paths flatten the key with settingsKey() and hold m_mutex only around the QSettings
 * access, so parsing runs unlocked on a private copy. The mutex is not recursive: code holding it
 * must not call a method that locks it again.
 */
#include "platform/PreferencesStore.h"

#include "platform/Json.h"
#include "platform/Logging.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// QSettings reads "/" and "\" in a key as group separators. Escaping them (and
// "%", so the mapping stays one to one) keeps every key a single flat entry.
QString settingsKey(const QString& key)
{
    if (!key.contains(u'/') && !key.contains(u'\\') && !key.contains(u'%'))
        return key;
    // "%" has to go first, or the percent signs added by the later steps would be escaped again.
    // "a/b%" becomes "a/b%25" and then "a%2Fb%25".
    QString escaped = key;
    escaped.replace(u"%"_s, u"%25"_s);
    escaped.replace(u"/"_s, u"%2F"_s);
    escaped.replace(u"\\"_s, u"%5C"_s);
    return escaped;
}

QString compactJson(const QJsonValue& value)
{
    // QJsonDocument writes only arrays and objects; a scalar goes through a
    // one-element array whose brackets are then dropped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For true the wrapped text is "[true]", 6 bytes, so 4 bytes from offset 1 leave "true".
    return QString::fromUtf8(wrapped.sliced(1, wrapped.size() - 2));
}

} // namespace

QString PreferencesStore::standardFilePath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + u"/.config"_s;
    return configHome + u"/Lumivarka/Lumivarka.ini"_s;
}

PreferencesStore& PreferencesStore::standard()
{
    // Initialised once even when several threads arrive together. Normal process exit destroys it
    // and so writes pending changes; an exit through _exit() skips that and needs sync() first.
    static PreferencesStore store;
    return store;
}

PreferencesStore::PreferencesStore()
    : PreferencesStore(standardFilePath())
{
}

PreferencesStore::PreferencesStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
PreferencesStore::~PreferencesStore() = default;

QString PreferencesStore::filePath() const
{
    return m_settings->fileName();
}

QString PreferencesStore::damagedKey(const QString& key)
{
    return key + u".damaged"_s;
}

bool PreferencesStore::contains(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_settings->contains(settingsKey(key));
}

void PreferencesStore::remove(const QString& key)
{
    const QMutexLocker lock(&m_mutex);
    m_settings->remove(settingsKey(key));
}

bool PreferencesStore::sync()
{
    const QMutexLocker lock(&m_mutex);
    m_settings->sync();
    switch (m_settings->status()) {
    case QSettings::NoError:
        return true;
    case QSettings::AccessError:
        // filePath() takes no lock, which is why it can be called while this method holds the
        // mutex.
        qCWarning(lcPreferences, "The preferences file %s could not be written.", qUtf8Printable(filePath()));
        return false;
    case QSettings::FormatError:
        qCWarning(lcPreferences, "The preferences file %s is not a valid INI file.", qUtf8Printable(filePath()));
        return false;
    }
    return false;
}

std::optional<QVariant> PreferencesStore::storedValue(const QString& key) const
{
    // One lock spans the check and the read. Were the key removed between them, value() would give
    // an invalid variant, which stringListValue() takes for an empty list.
    const QMutexLocker lock(&m_mutex);
    const QString flat = settingsKey(key);
    if (!m_settings->contains(flat))
        return std::nullopt;
    return m_settings->value(flat);
}

// The stored value as one text. Values come back from the file as texts, or as
// lists of texts when QSettings wrote a list; an empty list reads back as an
// invalid variant.
std::optional<QString> PreferencesStore::storedText(const QString& key) const
{
    const std::optional<QVariant> stored = storedValue(key);
    // A list is refused rather than joined: an unquoted a, b typed into the file comes back as two
    // texts, so the scalar getters give nothing for it.
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return stored->toString();
}

void PreferencesStore::store(const QString& key, const QVariant& value)
{
    const QMutexLocker lock(&m_mutex);
    m_settings->setValue(settingsKey(key), value);
}

std::optional<QString> PreferencesStore::stringValue(const QString& key) const
{
    return storedText(key);
}

std::optional<bool> PreferencesStore::boolValue(const QString& key) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return std::nullopt;
    if (text->compare(u"true", Qt::CaseInsensitive) == 0 || *text == u"1")
        return true;
    if (text->compare(u"false", Qt::CaseInsensitive) == 0 || *text == u"0")
        return false;
    // Other words, such as "yes", count as unreadable instead of false, so the caller's default
    // applies.
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::integerValue(const QString& key) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // ok turns false for "1.5", "12abc" and for numbers outside 64 bits, such as
    // 9223372036854775808, so no truncated value gets out.
    const qint64 value = text->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> PreferencesStore::doubleValue(const QString& key) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return std::nullopt;
    return numbers::parseDouble(*text);
}

std::optional<QStringList> PreferencesStore::stringListValue(const QString& key) const
{
    const std::optional<QVariant> stored = storedValue(key);
    if (!stored)
        return std::nullopt;
    switch (stored->typeId()) {
    case QMetaType::QStringList:
        return stored->toStringList();
    case QMetaType::QString:
        return QStringList{stored->toString()};
    // The key is known to exist here, so an invalid variant means a stored empty list, not a
    // missing one.
    case QMetaType::UnknownType:
        return QStringList{};
    default:
        return std::nullopt;
    }
}

std::optional<QJsonValue> PreferencesStore::jsonValue(const QString& key) const
{
    const std::optional<QVariant> stored = storedValue(key);
    if (!stored)
        return std::nullopt;
    return jsonFromStored(*stored);
}

std::optional<QJsonValue> PreferencesStore::jsonFromStored(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    // Works on the variant passed in without reading the store again, so decodeJson() keeps as
    // damaged exactly the value that failed to parse.
    auto parsed = json::parseValue(stored.toString().toUtf8());
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

void PreferencesStore::setString(const QString& key, const QString& value)
{
    store(key, value);
}

void PreferencesStore::setBool(const QString& key, bool value)
{
    store(key, value ? u"true"_s : u"false"_s);
}

void PreferencesStore::setInteger(const QString& key, qint64 value)
{
    // Stored as text, not as a number: QSettings can hand back the variant it was given until the
    // file is reread, and storedText() accepts only strings.
    store(key, QString::number(value));
}

void PreferencesStore::setDouble(const QString& key, double value)
{
    store(key, numbers::formatShortest(value));
}

void PreferencesStore::setStringList(const QString& key, const QStringList& value)
{
    store(key, value);
}

void PreferencesStore::setJsonValue(const QString& key, const QJsonValue& value)
{
    store(key, compactJson(value));
}

void PreferencesStore::keepDamagedCopy(const QString& key, const QVariant& stored, DamageReason reason)
{
    const QString companion = damagedKey(key);
    bool keptNow = false;
    {
        // Check and write share one lock, so of two threads reporting damage only the first stores
        // its copy. contains() and store() would lock the mutex again and deadlock, hence the
        // direct calls.
        const QMutexLocker lock(&m_mutex);
        const QString flatCompanion = settingsKey(companion);
        if (!m_settings->contains(flatCompanion)) {
            m_settings->setValue(flatCompanion, stored);
            keptNow = true;
        }
    }
    // The entry under the original key stays as it is, so a later decode fails again and reaches
    // the second warning below.
    const char* why = reason == DamageReason::notJson ? "is not JSON" : "does not decode";
    if (keptNow) {
        qCWarning(lcPreferences, "The preference %s %s; its stored text is kept under %s.", qUtf8Printable(key), why,
            qUtf8Printable(companion));
    } else {
        qCWarning(lcPreferences, "The preference %s %s; %s already holds an earlier damaged copy, which is kept.",
            qUtf8Printable(key), why, qUtf8Printable(companion));
    }
}

} // namespace lumivarka
