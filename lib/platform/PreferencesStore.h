#pragma once

// The user's preferences: small named values that outlive the process.
//
// Values live in an INI file through QSettings. The app's store is
// $XDG_CONFIG_HOME/Lumivarka/Lumivarka.ini (~/.config when the variable is unset);
// tests give a file of their own. Keys are plain names such as
// "lumivarka.documentRegistry" or "lumivarkaOwnActors.<UUID>" and are kept as
// they are: no key is split into groups, whatever characters it holds.
//
// Every value is stored as text, so a reader gets nothing when the text does
// not read as the type asked for (a word under a number's key, say) and the
// caller falls back to its default. Changes are visible at once in this
// process and reach the file on sync() or when the store is destroyed.
//
// JSON-valued preferences are stored as compact JSON text. decodeJson() reads
// one into a record; when the stored text is not JSON, or the record's decoder
// refuses it, the text is kept once under the key + ".damaged" (a copy kept
// earlier stays; the first damaged text is the one kept), a warning goes to
// the "lumivarka.preferences" log, and nothing comes back. A caller tells
// "absent" from "damaged" by contains(key).
//
// Thread-safe: one store may be used from several threads.

#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace lumivarka {

class PreferencesStore {
public:
    // The file of the app's store.
    static QString standardFilePath();
    // The app's store, created on first use.
    static PreferencesStore& standard();

    // A store on standardFilePath().
    PreferencesStore();
    explicit PreferencesStore(const QString& filePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    QString filePath() const;

    bool contains(const QString& key) const;
    void remove(const QString& key);
    // Writes pending changes to the file and reads changes made by other
    // processes. False (and a warning in the log) when the file could not be
    // written or read.
    bool sync();

    std::optional<QString> stringValue(const QString& key) const;
    // "true" or "false" (any case), or "1" or "0".
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    // A number text in the C locale's form; inf and nan are read too.
    std::optional<double> doubleValue(const QString& key) const;
    // A single text reads as a list of one.
    std::optional<QStringList> stringListValue(const QString& key) const;
    // The stored text as JSON; nothing when absent or not JSON.
    std::optional<QJsonValue> jsonValue(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);
    void setJsonValue(const QString& key, const QJsonValue& value);

    // `decode` takes a QJsonValue and returns std::optional<T>.
    template <typename T, typename Decode>
    std::optional<T> decodeJson(const QString& key, Decode decode)
    {
        const std::optional<QVariant> stored = storedValue(key);
        if (!stored)
            return std::nullopt;
        const std::optional<QJsonValue> value = jsonFromStored(*stored);
        if (!value) {
            keepDamagedCopy(key, *stored, DamageReason::notJson);
            return std::nullopt;
        }
        std::optional<T> decoded = decode(*value);
        if (!decoded)
            keepDamagedCopy(key, *stored, DamageReason::notDecodable);
        return decoded;
    }

    // The key under which decodeJson() keeps the damaged text of `key`.
    static QString damagedKey(const QString& key);

private:
    enum class DamageReason { notJson, notDecodable };

    std::optional<QVariant> storedValue(const QString& key) const;
    std::optional<QString> storedText(const QString& key) const;
    void store(const QString& key, const QVariant& value);
    static std::optional<QJsonValue> jsonFromStored(const QVariant& stored);
    void keepDamagedCopy(const QString& key, const QVariant& stored, DamageReason reason);

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace lumivarka
