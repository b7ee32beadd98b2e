/*
 * Checks that the preview stored in a saved package is the paper's own rendered pages. With the
 * exporter installed as preview renderer, a document regenerates its cached preview, which is
 * compared with a direct export and then read back from the saved package as text. The preview has
 * to be regenerated before the cache is read, and the renderer stays installed until the test
 * ends.
 */
#include "export/pdf/PDFExporter.h"

#include "document/PaperDocument.h"
#include "document/QuickLookPreviewRenderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace lumivarka::pdf {
namespace {

// The renderer is shared state outside the test, so the destructor clears it even when an
// assertion returns early. Copies are forbidden because the first one destroyed would clear it for
// the other.
class InstalledPreview {
public:
    InstalledPreview() { setQuickLookPreviewRenderer(&PDFExporter::renderPreview); }
    ~InstalledPreview() { setQuickLookPreviewRenderer({}); }
    InstalledPreview(const InstalledPreview&) = delete;
    InstalledPreview& operator=(const InstalledPreview&) = delete;
};

TEST(PDFPreview, ThePackageKeepsThePagesOfThePaperAsItsPreview)
{
    InstalledPreview installed;
    PaperSettings settings;
    settings.titlePage.title = u"On Rivers"_s;
    settings.pdfStyle = PDFStyle::journal;
    Supplement sheet;
    sheet.title = u"Sheets"_s;
    sheet.fileName = u"sheet.txt"_s;
    sheet.storedName = u"a1b2c3d4.txt"_s;
    settings.supplements.append(sheet);
    PaperDocument document(u"## Introduction\n\nRivers run downhill.\n"_s, settings, {}, {});
    // The key has to equal the supplement's storedName, not its fileName.
    document.setSupplementFiles({{u"a1b2c3d4.txt"_s, "supplement text"}});
    document.regenerateQuickLookPreview(document.quickLookInputGeneration());
    ASSERT_TRUE(document.cachedQuickLookPreview());
    // The export sheet's render of the same paper, without the appendix.
    const QByteArray exported
        = PDFExporter::render(document.manuscript(), document.settings(), document.media()).value_or(QByteArray());
    // Only the lengths are compared, not the bytes.
    EXPECT_EQ(document.cachedQuickLookPreview()->pdf.size(), exported.size());

    QTemporaryDir dir;
    const QString path = dir.filePath(u"Rivers.lumivarka"_s);
    const auto saved = document.save(path);
    ASSERT_TRUE(saved.has_value());
    const QString preview = path + u"/QuickLook/Preview.pdf"_s;
    ASSERT_TRUE(QFile::exists(preview));
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    QProcess text;
    text.start(u"pdftotext"_s, {preview, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(30000));
    // Joining all runs of white space lets a phrase match even where the narrow column breaks it
    // across lines.
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_TRUE(words.contains(u"On Rivers"_s)) << words.toStdString();
    EXPECT_TRUE(words.contains(u"Rivers run downhill."_s)) << words.toStdString();
    EXPECT_FALSE(words.contains(u"supplement text"_s)) << words.toStdString();
}

} // namespace
} // namespace lumivarka::pdf
