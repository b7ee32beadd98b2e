/*
 * Answers whether a word is spelt right by asking Hunspell through a private Dictionary, which
 * turns text into the dictionary's encoding and back. The constructor picks a dictionary name for
 * the language and loads the first usable pair of that name along the search folders. isCorrect()
 * tries up to three spellings of a word and remembers the verdict, while suggestions() asks
 * Hunspell afresh. shared() builds checkers on the global thread pool, with one entry per language
 * code and folder list, so that requests for the same pair share a load.
 */
#include "editor/SpellChecker.h"

#include "platform/TextTransforms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <string>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcSpelling, "lumivarka.editor")

// Hunspell gives up on words longer than this many bytes; such tokens (hashes,
// long identifiers) are not prose words anyway and are not checked.
constexpr qsizetype longestCheckedWord = 100;

bool hasDictionary(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(name + u".aff"_s)) && QFileInfo::exists(dir.filePath(name + u".dic"_s));
}

// "pt-br" → ("pt", "BR").
std::pair<QString, QString> splitLanguageCode(QStringView code)
{
    QString normalized = code.toString();
    // Only the first separator splits: "zh-Hant-TW" gives ("zh", "HANT_TW").
    normalized.replace(u'-', u'_');
    const qsizetype separator = normalized.indexOf(u'_');
    if (separator < 0)
        return {normalized.toLower(), QString()};
    return {normalized.left(separator).toLower(), normalized.mid(separator + 1).toUpper()};
}

// One conversion direction of iconv, reset before every use.
class Converter {
public:
    Converter(const QByteArray& to, const QByteArray& from)
        : m_handle(iconv_open(to.constData(), from.constData()))
    {
    }
    ~Converter()
    {
        // iconv_open() reports failure as -1, not null, and that value must not be closed.
        if (isValid())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isValid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Nothing when the input holds a character the target cannot express.
    std::optional<std::string> convert(const std::string& input) const
    {
        // A conversion that failed may have left the handle in the middle of a sequence; the null
        // call puts it back to its initial state. convert() is const yet moves this state, so two
        // threads must not use one Converter at once.
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        // The buffer is not enlarged later: a result that did not fit would give nothing, like an
        // unconvertible character. "café", 5 bytes of UTF-8, gets 36 bytes, of which Latin-1 uses
        // 4.
        std::string output(input.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        if (iconv(m_handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        // Writes out what a stateful encoding still holds back, such as the return to its initial
        // shift state.
        if (iconv(m_handle, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    iconv_t m_handle;
};

} // namespace

class SpellChecker::Dictionary {
public:
    Dictionary(const QString& affix, const QString& words)
        : m_hunspell(QFile::encodeName(affix).constData(), QFile::encodeName(words).constData())
    {
        const char* encoding = m_hunspell.get_dic_encoding();
        // Upper case lets an encoding given as "utf-8" match below.
        const QByteArray name = encoding != nullptr ? QByteArray(encoding).toUpper() : QByteArray("ISO8859-1");
        m_isUtf8 = name == "UTF-8" || name == "UTF8";
        if (!m_isUtf8) {
            // Made only for other encodings: with UTF-8 both stay null, which is why the methods
            // below test m_isUtf8 before they touch them.
            m_toDictionary = std::make_unique<Converter>(name, "UTF-8");
            m_fromDictionary = std::make_unique<Converter>("UTF-8", name);
        }
        m_spellsOnlyAscii = holdsOnlyAscii(words);
    }

    // Whether every word of the list is plain ASCII. Such a list (en_US is
    // one) has dropped the accents of the loanwords it holds: "naive",
    // "cafe", "resume". Writers who keep them ("naïve", "café", "résumé")
    // spell a variant the list does not record, not a wrong word.
    bool spellsOnlyAscii() const { return m_spellsOnlyAscii; }

    bool isUsable() const { return m_isUtf8 || (m_toDictionary->isValid() && m_fromDictionary->isValid()); }

    std::optional<std::string> encode(QStringView word) const
    {
        const QByteArray utf8 = word.toUtf8();
        std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (m_isUtf8)
            return bytes;
        return m_toDictionary->convert(bytes);
    }

    QString decode(const std::string& bytes) const
    {
        if (m_isUtf8)
            return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        const std::optional<std::string> utf8 = m_fromDictionary->convert(bytes);
        // A suggestion that cannot be decoded comes back empty, and suggest() leaves it out.
        return utf8 ? QString::fromUtf8(utf8->data(), static_cast<qsizetype>(utf8->size())) : QString();
    }

    bool spell(QStringView word)
    {
        const std::optional<std::string> bytes = encode(word);
        return bytes && m_hunspell.spell(*bytes);
    }

    QStringList suggest(QStringView word)
    {
        QStringList result;
        const std::optional<std::string> bytes = encode(word);
        if (!bytes)
            return result;
        for (const std::string& suggestion : m_hunspell.suggest(*bytes)) {
            const QString decoded = decode(suggestion);
            if (!decoded.isEmpty())
                result.append(decoded);
        }
        return result;
    }

private:
    static bool holdsOnlyAscii(const QString& words)
    {
        QFile file(words);
        // A list that cannot be read counts as one with accents, which keeps the check strict.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        // The cast matters where char is signed: bytes from 0x80 up are negative there and would
        // pass as ASCII.
        return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    Hunspell m_hunspell;
    bool m_isUtf8 = true;
    bool m_spellsOnlyAscii = false;
    std::unique_ptr<Converter> m_toDictionary;
    std::unique_ptr<Converter> m_fromDictionary;
};

QStringList SpellChecker::dictionaryPaths()
{
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("DICPATH");
    for (const QString& path : fromEnvironment.split(u':', Qt::SkipEmptyParts))
        paths.append(path);
    // Folders from the environment come first, so a dictionary there wins over an installed one of
    // the same name.
    paths << u"/usr/share/hunspell"_s << u"/usr/share/myspell/dicts"_s << u"/usr/share/myspell"_s;
    return paths;
}

std::optional<QString> SpellChecker::dictionaryNameFor(QStringView languageCode, const QStringList& searchPaths)
{
    const auto [language, region] = splitLanguageCode(languageCode);
    if (language.isEmpty())
        return std::nullopt;
    // Best fit first: "pt-BR" gives pt_BR, pt, pt_PT, and "en" gives en, en_US, en_EN.
    QStringList candidates;
    if (!region.isEmpty())
        candidates.append(language + u'_' + region);
    candidates.append(language);
    if (language == u"en")
        candidates.append(u"en_US"_s); // the fallback anyway
    candidates.append(language + u'_' + language.toUpper());
    // Folders are the outer loop, so a plain pt in the first folder beats a pt_BR in the second.
    for (const QString& folder : searchPaths) {
        for (const QString& name : std::as_const(candidates)) {
            if (hasDictionary(folder, name))
                return name;
        }
    }
    // Any region of the language, the first by name.
    for (const QString& folder : searchPaths) {
        QStringList names = QDir(folder).entryList({language + u"_*.dic"_s}, QDir::Files, QDir::Name);
        for (QString& name : names) {
            name.chop(4);
            if (hasDictionary(folder, name))
                return name;
        }
    }
    return std::nullopt;
}

SpellChecker::SpellChecker(QStringView languageCode, const QStringList& searchPaths)
{
    // A paper without a language is checked as English; one in a language
    // without a dictionary is not checked at all, since English would
    // underline nearly every word of it.
    const bool noLanguage = splitLanguageCode(languageCode).first.isEmpty();
    QString name = dictionaryNameFor(languageCode, searchPaths).value_or(noLanguage ? u"en_US"_s : QString());
    for (const QString& folder : searchPaths) {
        if (!hasDictionary(folder, name))
            continue;
        const QDir dir(folder);
        auto dictionary = std::make_unique<Dictionary>(dir.filePath(name + u".aff"_s), dir.filePath(name + u".dic"_s));
        if (!dictionary->isUsable()) {
            qCWarning(lcSpelling) << "Spelling dictionary" << name << "has an encoding this system cannot convert";
            // A later folder may hold the same name in an encoding that iconv knows.
            continue;
        }
        m_dictionary = std::move(dictionary);
        m_dictionaryName = name;
        return;
    }
    qCInfo(lcSpelling) << "No spelling dictionary for" << languageCode << "; spelling is not checked";
}

// Defined here, where Dictionary is complete, as the unique_ptr has to delete it.
SpellChecker::~SpellChecker() = default;

QFuture<std::shared_ptr<const SpellChecker>> SpellChecker::shared(
    const QString& languageCode, const QStringList& searchPaths)
{
    using Checker = std::shared_ptr<const SpellChecker>;
    // `loading` is valid during a load and until the next request after it; from then on `loaded`
    // finds the checker for as long as someone holds it.
    struct Entry {
        std::weak_ptr<const SpellChecker> loaded;
        QFuture<Checker> loading;
    };
    static QHash<QString, Entry> checkers;
    const QString key = languageCode + u'\n' + searchPaths.join(u':');
    Entry& entry = checkers[key];
    // A finished load hands its checker over, so that the cache alone does
    // not keep a dictionary nobody uses.
    if (entry.loading.isValid() && entry.loading.isFinished()) {
        entry.loaded = entry.loading.result();
        entry.loading = {};
    }
    // Callers that come during a load share its future, so the dictionary is read once.
    if (entry.loading.isValid())
        return entry.loading;
    // Someone still holds the checker: it goes out in a future that is already finished, which a
    // caller can read without waiting.
    if (Checker existing = entry.loaded.lock()) {
        QPromise<Checker> ready;
        ready.start();
        ready.addResult(std::move(existing));
        ready.finish();
        return ready.future();
    }
    // QPromise can only be moved; behind a shared_ptr, the lambda that carries it can be copied.
    auto promise = std::make_shared<QPromise<Checker>>();
    entry.loading = promise->future();
    promise->start();
    // The strings are captured by value, since the caller's may be gone when the worker runs.
    QThreadPool::globalInstance()->start([promise, languageCode, searchPaths] {
        promise->addResult(std::make_shared<const SpellChecker>(languageCode, searchPaths));
        promise->finish();
    });
    return entry.loading;
}

bool SpellChecker::isAvailable() const
{
    return m_dictionary != nullptr;
}

QString SpellChecker::dictionaryName() const
{
    return m_dictionaryName;
}

bool SpellChecker::isCorrect(QStringView word) const
{
    if (!m_dictionary || word.isEmpty() || word.size() > longestCheckedWord)
        return true;
    // Looked up as typed, before any normalising; the insert at the end must use the same key.
    if (const std::optional<bool> cached = m_answers.find(word))
        return *cached;
    // Dictionaries list composed letters; text pasted from elsewhere may
    // carry a base letter and a combining mark instead.
    QString composed = word.toString().normalized(QString::NormalizationForm_C);
    bool correct = m_dictionary->spell(composed);
    if (!correct && composed.contains(u'\u2019')) {
        // The straight apostrophe stays in `composed` for the accent step as well.
        composed.replace(u'\u2019', u'\'');
        correct = m_dictionary->spell(composed);
    }
    if (!correct && m_dictionary->spellsOnlyAscii()) {
        const std::optional<QString> plain = icu::strippingDiacritics(composed);
        // Asks again only if stripping changed something: "naïve" becomes "naive" and can pass,
        // while a misspelt word without accents stays wrong.
        correct = plain.has_value() && *plain != composed && m_dictionary->spell(*plain);
    }
    m_answers.insert(word, correct);
    return correct;
}

QStringList SpellChecker::suggestions(QStringView word) const
{
    if (!m_dictionary || word.isEmpty() || word.size() > longestCheckedWord)
        return {};
    // Only composed here, without the apostrophe and accent retries of isCorrect().
    return m_dictionary->suggest(word.toString().normalized(QString::NormalizationForm_C));
}

} // namespace lumivarka
