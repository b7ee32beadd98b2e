#pragma once

// KeptText — a text kept beside a paper's manuscript for later comparison:
// what manuscript.md held when this copy last read or wrote it, what Revert
// returns to. A long paper's text is megabytes, and the kept text is mostly
// the manuscript with a few paragraphs as they were, so it is kept against
// the manuscript:
//   - while it is the manuscript it shares the manuscript's characters and
//     costs nothing;
//   - once the manuscript has moved on (follow()), it is the manuscript it
//     last followed, shared, with the stretches where the two differ kept as
//     its own: a word typed costs the kept text that word. Each follow()
//     finds what changed by comparing the manuscript with the one followed
//     before (memory speed, once per change of the manuscript, never per
//     key) and carries the stretches over;
//   - when those stretches are most of the text (the manuscript replaced),
//     the text is kept as UTF-8, which for the scripts Markdown is mostly
//     written in takes half the room of UTF-16. A text UTF-8 cannot hold
//     exactly (a lone surrogate) stays kept against the manuscript.
// Whatever the form, text() gives back the same characters. Between two
// follow() calls the kept text holds the manuscript it followed last, so a
// manuscript that moves on is followed at once (the paper follows every
// change of its manuscript).

#include <QByteArray>
#include <QString>

#include <vector>

namespace lumivarka {

class KeptText {
public:
    enum class Form {
        whole, // the text as a string of its own: the manuscript's, shared
        difference, // the manuscript followed last and the stretches that differ
        utf8,
    };

    KeptText() = default;
    explicit KeptText(QString text)
        : m_base(std::move(text))
    {
    }

    QString text() const;
    // The manuscript is `manuscript` now: the kept text is kept against it
    // from now on, or as UTF-8 once it differs from it in most of its
    // length. `alike` is another text kept beside the same manuscript and
    // following it first: what changed is not looked for twice, and its
    // UTF-8 bytes are shared when it holds the same text as UTF-8 already.
    void follow(const QString& manuscript, const KeptText* alike = nullptr);
    Form form() const;

    friend bool operator==(const KeptText& kept, const QString& text);

private:
    // Where the text differs from m_base: m_base's `length` characters at
    // `at` give way to `text`.
    struct Patch {
        qsizetype at = 0;
        qsizetype length = 0;
        QString text;
    };

    qsizetype size() const;
    void keepAsUtf8(const KeptText* alike);

    // Unless m_isUtf8, the text is m_base with m_patches applied: in order,
    // none touching the next.
    QString m_base;
    std::vector<Patch> m_patches;
    bool m_follows = false; // m_base is the manuscript followed last
    // How the manuscript followed before (its characters, while m_base held
    // them) gave way to m_base: in one stretch, [from, to) of the one before.
    struct Change {
        quintptr before = 0;
        qsizetype beforeSize = 0;
        qsizetype from = 0;
        qsizetype to = 0;
    };
    Change m_lastChange;
    QByteArray m_utf8;
    bool m_isUtf8 = false;
};

} // namespace lumivarka
