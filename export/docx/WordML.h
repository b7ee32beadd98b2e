#pragma once

// The small WordprocessingML writers every part of the Word export uses. Parts
// are built as text by concatenating fragments; every text taken from the paper
// goes through escape(), while style ids, alignments and numbers are program
// values written as they are.

#include <QString>

#include <optional>

namespace lumivarka::docx::WordML {

struct RunFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool code = false; // Courier New at 10 points

    friend bool operator==(const RunFormat&, const RunFormat&) = default;
};

struct Numbering {
    int id = 0;
    int level = 0;
    friend bool operator==(const Numbering&, const Numbering&) = default;
};

struct ParagraphProperties {
    std::optional<QString> style;
    bool keepsWithNext = false;
    std::optional<Numbering> numbering;
    bool suppressesLineNumbers = false;
    bool hasBottomRule = false;
    std::optional<int> leftIndent; // twips
    std::optional<QString> alignment; // "center", "right", ...

    // The w:pPr element, or the empty text when nothing is set.
    QString xml() const;
    friend bool operator==(const ParagraphProperties&, const ParagraphProperties&) = default;
};

// Entities for & < > and the double quote; tab, line feed and carriage return
// stay; other control characters and U+FFFE/U+FFFF, which XML 1.0 forbids,
// are dropped. Unpaired surrogates are dropped too, for the same reason.
QString escape(QStringView text);

// The w:rPr element, or the empty text when nothing applies.
QString runProperties(const RunFormat& format, const std::optional<QString>& style = std::nullopt);

// One w:r holding the text; tabs and line breaks (LF or CR LF) become w:tab
// and w:br inside that same run. Empty text gives no run at all.
QString textRun(QStringView text, const RunFormat& format = {}, const std::optional<QString>& style = std::nullopt);

QString bookmark(int id, const QString& name, const QString& content);

// The five runs of a complex field whose stored result is `display`.
QString field(const QString& instruction, const QString& display, const RunFormat& format = {},
    const std::optional<QString>& style = std::nullopt);

// ASCII letters and digits stay; anything else in a bookmark name becomes "_".
QString bookmarkCharacter(char32_t scalar);

// Rounds to the nearest integer, halves away from zero: every computed length
// of the Word parts is such a whole number.
long whole(double value);

// The opening of every XML part: the declaration and one line feed.
inline const QString xmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");

inline const QString nsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString nsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString nsWP = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString nsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString nsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");

// xmlns:w, r, wp, a and pic in that order, with a leading space.
QString bodyNamespaces();

} // namespace lumivarka::docx::WordML
