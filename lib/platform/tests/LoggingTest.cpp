/*
 * Checks the names of the logging categories and the exact lines consoleLine writes. For the
 * latter, descriptor 2 is pointed at a file for a moment, which catches the output however it is
 * written to standard error.
 */
#include "platform/Logging.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

TEST(PlatformLogging, CategoriesAreNamedAfterTheirArea)
{
    // Logging filter rules match on these names, so changing one would silently disable rules
    // written for it.
    const struct {
        const QLoggingCategory& category;
        const char* name;
    } rows[] = {
        {lcPreferences(), "lumivarka.preferences"},
        {lcDocument(), "lumivarka.document"},
        {lcCrdt(), "lumivarka.crdt"},
        {lcFigures(), "lumivarka.figures"},
        {lcExport(), "lumivarka.export"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(row.category.categoryName(), row.name);
}

TEST(PlatformLogging, ConsoleLinesGoToStandardErrorWithTheirPrefix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"stderr.txt"_s);
    std::FILE* capture = std::fopen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(capture, nullptr);
    // Sends out anything still buffered before the switch, so it does not end up in the captured
    // text.
    std::fflush(stderr);
    // Keeps the real standard error open under another number; dup2 closes what descriptor 2 held
    // before.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);

    consoleLine(consolePrefix, u"The brand library in preferences couldn't be read; its bytes are kept under x.");
    consoleLine(nativeConsolePrefix, u"dropped a 3-byte non-UTF-8 line from the protocol pipe. Grüße");

    // Flushed before descriptor 2 is restored, or lines still in the buffer would go to the real
    // standard error and be missing from the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(capture);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the whole file: prefix, one space, text and a line feed for each call, with "Grüße"
    // in UTF-8 and nothing else in between.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        u"[Lumivarka] The brand library in preferences couldn't be read; its bytes are kept under x.\n"
        u"[Lumivarka native] dropped a 3-byte non-UTF-8 line from the protocol pipe. Grüße\n"_s);
}
