/*
 * Checks a widget that lists a paper's data and script sources: the text on its rows, the place a
 * bookmark resolves to here, and what removing a row does to the settings. The settings reach the
 * sheet through a Binding, and the removal is read back from that same binding. Deferred deletions
 * are flushed before the sheet's children are searched, because a widget handed to deleteLater
 * stays a child until then.
 */
#include "codecells/DataFilesSheet.h"
#include "formkit/EditorEmptyState.h"
#include "formkit/FormSectionHeader.h"
#include "platform/Bookmark.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

DataSourceRef record(const QString& name, const QString& languageRaw, const QByteArray& bookmark = {})
{
    DataSourceRef ref;
    ref.name = name;
    ref.languageRaw = languageRaw;
    ref.bookmark = bookmark;
    return ref;
}

// findChildren searches at every depth and returns hidden labels too, so a label that is replaced
// but not yet deleted would add its text.
QStringList visibleTexts(const QWidget& sheet)
{
    QStringList texts;
    for (const QLabel* label : sheet.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

TEST(DataFilesSheetTest, RowsShowWhereEachBookmarkLeadsHere)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"a.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x\n");
    file.close();
    PaperSettings settings;
    // gone.csv carries no bookmark, so there is nothing to locate it by, yet its row still shows
    // the path under /data.
    settings.dataSources = {record(u"a.csv"_s, u"python"_s, makeBookmark(path).value()), record(u"gone.csv"_s, u"R"_s)};
    settings.scriptSources = {record(u"fit.R"_s, u"r"_s)};
    DataFilesSheet sheet(Binding<PaperSettings>::constant(settings));

    EXPECT_EQ(sheet.statusText(settings.dataSources[0].id), u"Locating…"_s);
    sheet.resolveNow();
    EXPECT_EQ(sheet.statusText(settings.dataSources[0].id), path);
    EXPECT_EQ(sheet.statusText(settings.dataSources[1].id), u"Original file not found on this device"_s);
    EXPECT_EQ(sheet.statusText(settings.scriptSources[0].id), u"Original file not found on this device"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList texts = visibleTexts(sheet);
    for (const QString& expected : {u"/data/a.csv"_s, u"/data/gone.csv"_s, u"fit.R"_s, u"Data files"_s, u"Scripts"_s})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    // a.csv is python and the R of gone.csv falls back to Python, which makes two; the script's
    // lower-case r is a known language and adds none.
    EXPECT_EQ(texts.count(u"Python"_s), 2) << "\"R\" in capitals is no language name: Python";
}

TEST(DataFilesSheetTest, RemovingARowRemovesEveryRecordOfItsKeyWithATombstone)
{
    PaperSettings settings;
    settings.dataSources
        = {record(u"a.csv"_s, u"python"_s), record(u"b.csv"_s, u"python"_s), record(u"a.csv"_s, u"python"_s)};
    auto binding = Binding<PaperSettings>::constant(settings);
    DataFilesSheet sheet(binding);
    sheet.resolveNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QToolButton*> removeButtons = sheet.findChildren<QToolButton*>();
    ASSERT_EQ(removeButtons.size(), 3);
    // The first and third records share language and name, so one click takes both and leaves
    // b.csv.
    removeButtons.first()->click();

    const PaperSettings after = binding.get();
    ASSERT_EQ(after.dataSources.size(), 1);
    EXPECT_EQ(after.dataSources.first().name, u"b.csv"_s);
    // The key joins the raw language and the name with a newline, so the two removed records leave
    // a single entry.
    EXPECT_EQ(after.deletedDataSources.keys(), QStringList{u"python\na.csv"_s});

    binding.set(PaperSettings{});
    DataFilesSheet empty(binding);
    EXPECT_TRUE(visibleTexts(empty).contains(u"No data files"_s) || !empty.findChildren<EditorEmptyState*>().isEmpty());
    EXPECT_TRUE(empty.findChildren<FormSectionHeader*>().isEmpty()) << "no scripts: no section headers";
}
