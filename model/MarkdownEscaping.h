#pragma once

// Plain text made Markdown that reads back as exactly that text: the escaping
// of the manuscript writer and of every export that puts user text into
// Markdown. The reader it answers to is CommonMark with smart punctuation,
// GFM strikethrough and the manuscript's inline math between dollar signs.
//
// A backslash goes before:
//   - "\", "`", "[", "]", "$", "<" and "*", always;
//   - "_" and "~", unless they cannot emphasise or strike where they stand:
//     an underscore run between two letters or digits ("snake_case") can
//     neither open nor close, and inside a bare URL or e-mail address
//     ("https://osf.io/ab_cd/", "https://x.org/~user", "first_last@uni.edu")
//     an underscore or tilde run that cannot close is left as it stands,
//     since nothing else the text holds can close it either, so that viewers
//     that link bare addresses link the right one;
//   - "&" when it would start a character reference ("&amp;", "&#38;");
//   - straight quotes, the second and later hyphen of a run ("-\-verbose")
//     and the second and later full stop of a run of three or more (".\.\."),
//     which smart punctuation would make typographic.
// Block structure (a "#" or "- " at the start of a line) is the caller's:
// this escapes text inside a line.
//
// Pure functions; any thread.

#include <QString>
#include <QStringView>

namespace lumivarka::MarkdownEscaping {

struct Options {
    // Characters that need a backslash when they are the text's first, for
    // what stands before it: a "(" after "[@key]" would make a link.
    QString escapedLeading;
    // Line breaks and other control characters as character references, for
    // text that must stay on one line (an image description).
    bool lineBreaksAsEntities = false;
};

QString escaped(QStringView text, const Options& options = {});

// Whether the "&" at `index` would start an entity or character reference,
// which the parser would turn into a character.
bool startsEntity(QStringView text, qsizetype index);

// "&#N;" for the character.
QString numericEntity(char32_t c);

} // namespace lumivarka::MarkdownEscaping
