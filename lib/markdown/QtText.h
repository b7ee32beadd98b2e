#pragma once

// Conveniences for Qt code: a QString in, QStrings out. Header-only, so that
// the library itself stays free of Qt; include it only from targets that link
// Qt Core.

#include "markdown/Document.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <string_view>

namespace lumivarka::markdown {

inline std::expected<Document, ParseError> parse(const QString& markdown, ParseOptions options = {})
{
    const QByteArray utf8 = markdown.toUtf8();
    // The tree keeps copies of what it needs; the bytes may go after parsing.
    return Document::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), options);
}

inline QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace lumivarka::markdown
