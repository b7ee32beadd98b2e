#pragma once

// The text preview of a paper: one self-contained HTML page built from the
// package's manuscript.md and the title in its settings.json, for when the
// package holds no current rendered preview. It is deliberately not a
// Markdown renderer: a line-by-line converter for headings, paragraphs and
// preformatted blocks (fences and table rows), under a note that the real
// layout needs the app; everything else shows as escaped plain text.
//
// Stateless; safe to call from any thread.

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace lumivarka::quicklook {

// Reading stops after this many bytes of the manuscript.
inline constexpr qint64 textPreviewReadLimit = 200'000;

struct PreviewHeading {
    int level = 0;
    QString text;
};

// The page's UTF-8 bytes, or the error of opening or reading manuscript.md.
std::expected<QByteArray, QString> textPreviewData(const QString& packagePath);

// The paper's title (settings.json: titlePage.title, trimmed); empty when it
// cannot be read.
QString previewTitle(const QString& packagePath);
// The same from the bytes of settings.json.
QString previewTitleFromSettings(const QByteArray& settings);

// The page for the manuscript's bytes (already cut at the read limit) under
// `title`.
QByteArray textPreviewPage(const QByteArray& manuscript, const QString& title);

// The body fragment for `text`, whose HTML comments are already removed.
QString markdownPreviewHTML(const QString& text);

// A heading line (already trimmed): level 2 for "#", 3 for "##", 4 for three
// to six marks.
std::optional<PreviewHeading> previewHeading(QStringView trimmedLine);

QString previewPage(const QString& title, const QString& body);

// "&", "<" and ">" only; quotes stay.
QString escapeHTML(QStringView text);

} // namespace lumivarka::quicklook
