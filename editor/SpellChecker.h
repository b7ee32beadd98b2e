#pragma once

// Spelling of single words against a Hunspell dictionary.
//
// A checker is made for the paper's language code ("en", "de", "en_GB",
// "pt-BR"): it loads the installed dictionary that fits the code best (the
// exact name, then the language's own region, then any region of the
// language), else none; a paper without a language code is checked against
// en_US. A checker without a dictionary finds every word correct and suggests
// nothing, so the editor shows no underlines and reports no error.
//
// Dictionaries are the .aff/.dic pairs in the folders of $DICPATH (separated
// by colons) followed by /usr/share/hunspell, /usr/share/myspell/dicts and
// /usr/share/myspell. Words travel between the text's UTF-16 and the
// dictionary's own encoding (its SET line); a word the encoding cannot
// express is not in the dictionary. Words are checked in composed form (NFC);
// a typographic apostrophe (U+2019) is tried as a straight one when the
// dictionary does not know the word with it, and a dictionary whose words are
// all plain ASCII (en_US) takes a word with accents ("naïve") when it knows
// the word without them.
//
// Loading takes a moment (tens of milliseconds for en_US, more for large
// dictionaries), so shared() loads a language's checker on a worker thread,
// once, and hands the same checker to everything that checks that language.
// A checker may be made on any thread; once made it is used on one thread
// only (the main thread): answers are cached per word.

#include "editor/SpellAnswerCache.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace lumivarka {

class SpellChecker {
public:
    explicit SpellChecker(QStringView languageCode, const QStringList& searchPaths = dictionaryPaths());
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // The folders searched for dictionaries, in order.
    static QStringList dictionaryPaths();
    // The name of the dictionary ("de_DE") a language code would load from
    // the folders, without the en_US fallback.
    static std::optional<QString> dictionaryNameFor(QStringView languageCode, const QStringList& searchPaths);

    bool isAvailable() const;
    // The loaded dictionary's name, empty without one.
    QString dictionaryName() const;

    // The checker of a language, loaded off the calling thread the first
    // time it is asked for and kept while anything holds it. Main thread.
    static QFuture<std::shared_ptr<const SpellChecker>> shared(
        const QString& languageCode, const QStringList& searchPaths = dictionaryPaths());

    bool isCorrect(QStringView word) const;
    // The dictionary's replacements for a misspelt word, best first.
    QStringList suggestions(QStringView word) const;

private:
    class Dictionary;
    std::unique_ptr<Dictionary> m_dictionary;
    QString m_dictionaryName;
    mutable SpellAnswerCache m_answers{50000};
};

} // namespace lumivarka
