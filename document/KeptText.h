#pragma once

// KeptText — a text kept beside a paper's manuscript for later comparison:
// what manuscript.md held when this copy last read or wrote it, what Revert
// returns to. While it is the manuscript it shares the manuscript's
// characters and costs nothing; once the manuscript has moved on (follow()),
// it is kept as UTF-8, which for the scripts Markdown is mostly written in
// takes half the room of UTF-16 — a long paper's text is megabytes. A text
// UTF-8 cannot hold exactly (a lone surrogate) stays as it is. Whatever the
// form, text() gives back the same characters.

#include <QByteArray>
#include <QString>

namespace lumivarka {

class KeptText {
public:
    KeptText() = default;
    explicit KeptText(QString text)
        : m_text(std::move(text))
    {
    }

    QString text() const;
    // The manuscript is `manuscript` now: a kept text that no longer shares its
    // characters is kept as UTF-8 from now on, sharing the bytes of `alike`
    // (another text kept beside the same manuscript) when that holds the same
    // text as UTF-8 already.
    void follow(const QString& manuscript, const KeptText* alike = nullptr);
    bool isUtf8() const { return m_isUtf8; }

    friend bool operator==(const KeptText& kept, const QString& text);

private:
    QString m_text;
    QByteArray m_utf8;
    bool m_isUtf8 = false;
};

} // namespace lumivarka
