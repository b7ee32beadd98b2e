#pragma once

// What the fuzz targets that take a manuscript share: a GUI application
// without a screen (fonts, text layout and formulas need one) with the
// libraries' logging off, and the input bytes read as a manuscript.

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lumivarka::fuzz {

// A longer input only takes longer.
inline constexpr std::size_t maxManuscriptBytes = 64 * 1024;

inline void startOffscreenApplication(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lumivarka.*=false\nqt.*=false"));
}

// The first maxManuscriptBytes as UTF-8, invalid sequences decoded to
// replacement characters, as when a paper is opened.
inline QString manuscript(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min(size, maxManuscriptBytes)));
}

} // namespace lumivarka::fuzz
