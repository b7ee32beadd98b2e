/*
 * Checks the record of a linked data file: its JSON form, the key that identifies it, its path
 * inside a project and the way back to the file on disk. Reading replaces each bad or missing
 * member with a default, so even an empty object yields a record; id falls back to a fresh one.
 * The project path depends on name and language, while resolvedURL depends on the bookmark and on
 * the key it was made with.
 */
#include "model/DataSourceRef.h"
#include "testing/JsonTesting.h"

#include "platform/Bookmark.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::parse;

TEST(DataSourceRefTest, ReadingFallsBackKeyByKey)
{
    const auto onlyName = DataSourceRef::fromJson(parse(R"({"name": "survey.csv"})"));
    ASSERT_TRUE(onlyName.has_value());
    EXPECT_FALSE(onlyName->id.isNull());
    EXPECT_EQ(onlyName->name, u"survey.csv"_s);
    EXPECT_TRUE(onlyName->bookmark.isEmpty());
    EXPECT_EQ(onlyName->languageRaw, u"python"_s);
    EXPECT_EQ(onlyName->addedAt, Date::unixEpoch());
    EXPECT_EQ(onlyName->contentHash, std::nullopt);
    EXPECT_FALSE(onlyName->toJson().contains(u"contentHash"_s));
    // The five members are id, name, bookmark, languageRaw and addedAt; contentHash is left out
    // while absent.
    EXPECT_EQ(onlyName->toJson().size(), 5);

    // Two readings of an id-less record must not share an id.
    EXPECT_NE(DataSourceRef::fromJson(QJsonObject())->id, onlyName->id);

    // Every member has the wrong type or an unreadable text, yet each falls back in the same way
    // as a missing one.
    const auto mistyped = DataSourceRef::fromJson(parse(
        R"({"id": "not-a-uuid", "name": 7, "bookmark": "%%%", "languageRaw": false, "addedAt": "today",
            "contentHash": 12})"));
    ASSERT_TRUE(mistyped.has_value());
    EXPECT_FALSE(mistyped->id.isNull());
    EXPECT_EQ(mistyped->name, QString());
    EXPECT_TRUE(mistyped->bookmark.isEmpty());
    EXPECT_EQ(mistyped->languageRaw, u"python"_s);
    EXPECT_EQ(mistyped->addedAt, Date::unixEpoch());
    EXPECT_EQ(mistyped->contentHash, std::nullopt);

    // An unknown language is kept as written.
    EXPECT_EQ(DataSourceRef::fromJson(parse(R"({"languageRaw": "julia"})"))->languageRaw, u"julia"_s);
    EXPECT_EQ(DataSourceRef::fromJson(QJsonArray{u"x"_s}), std::nullopt);
    EXPECT_EQ(DataSourceRef::fromJson(QJsonValue()), std::nullopt);
}

TEST(DataSourceRefTest, RichRecordRoundTrips)
{
    // The 15 bytes of the bookmark are 13 of JSON, then a zero byte and 0xFF, so it has to survive
    // as binary data and not as text.
    const DataSourceRef ref{.id = QUuid(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s),
        .name = u"Messdaten Ü.csv"_s,
        .bookmark = QByteArray("{\"path\":\"/x\"}\0\xff", 15),
        .languageRaw = u"r"_s,
        .addedAt = Date::fromSecondsSinceReferenceDate(757'382'400.123456),
        .contentHash = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s};
    const QJsonObject written = ref.toJson();
    // The id is written in upper case without braces, unlike the default form of QUuid::toString.
    EXPECT_EQ(written.value(u"id"_s), u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s);
    const auto parsed = json::parseObject(json::toIndentedBytes(written));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(DataSourceRef::fromJson(*parsed), ref);
}

TEST(DataSourceRefTest, IdentityKeyIgnoresTheId)
{
    // Each default-made record draws its own id, so equality of the keys can come only from
    // language and name.
    DataSourceRef first{.name = u"a.csv"_s, .languageRaw = u"r"_s};
    DataSourceRef second{.name = u"a.csv"_s, .languageRaw = u"r"_s};
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.identityKey(), u"r\na.csv"_s);
    EXPECT_EQ(first.identityKey(), second.identityKey());
    second.languageRaw = u"python"_s;
    EXPECT_NE(first.identityKey(), second.identityKey());
}

TEST(DataSourceRefTest, ProjectPathSeparatesScriptsFromData)
{
    struct Row {
        const char* name;
        QString language;
        QString fileName;
        QString expected;
    };
    // A name goes to /src when its extension, compared without case, is the script extension of
    // its language, and to /data otherwise. archive.py.gz ends in gz and is data; a file named
    // just R has no extension and is data too.
    const Row rows[] = {
        {"Python script", u"python"_s, u"clean.py"_s, u"/src/clean.py"_s},
        {"Python script in upper case", u"python"_s, u"CLEAN.PY"_s, u"/src/CLEAN.PY"_s},
        {"Python data", u"python"_s, u"survey.csv"_s, u"/data/survey.csv"_s},
        {"R script", u"r"_s, u"model.R"_s, u"/src/model.R"_s},
        {"Python file linked to R", u"r"_s, u"helper.py"_s, u"/data/helper.py"_s},
        {"LaTeX never has scripts", u"latex"_s, u"macros.py"_s, u"/data/macros.py"_s},
        {"LaTeX source", u"latex"_s, u"table.tex"_s, u"/data/table.tex"_s},
        {"unknown language counts as Python", u"julia"_s, u"run.py"_s, u"/src/run.py"_s},
        {"last dot decides", u"python"_s, u"archive.py.gz"_s, u"/data/archive.py.gz"_s},
        {"no extension", u"r"_s, u"R"_s, u"/data/R"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DataSourceRef ref{.name = row.fileName, .languageRaw = row.language};
        EXPECT_EQ(ref.projectPath(), row.expected);
    }
}

TEST(DataSourceRefTest, ResolvedURLFollowsOnlyVerifiedBookmarks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"data.csv"_s);
    // The file has to exist, as the bookmark is made from it and resolving fails once it is gone.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const BookmarkKey mine(QByteArray(BookmarkKey::size, 'm'));
    const BookmarkKey theirs(QByteArray(BookmarkKey::size, 't'));
    DataSourceRef ref{.name = u"data.csv"_s};
    EXPECT_EQ(ref.resolvedURL(mine), std::nullopt); // empty bookmark

    const auto bookmark = makeBookmark(path, mine);
    ASSERT_TRUE(bookmark.has_value()) << bookmark.error().message.toStdString();
    ref.bookmark = *bookmark;
    EXPECT_EQ(ref.resolvedURL(mine), QUrl::fromLocalFile(path));
    // A bookmark made with one key does not resolve with another, though the file is still there.
    EXPECT_EQ(ref.resolvedURL(theirs), std::nullopt);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(ref.resolvedURL(mine), std::nullopt);
}

TEST(DataSourceRefTest, ResolvedURLUsesTheUsersKey)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"script.R"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Neither call names a key, so making and resolving must arrive at the same default one.
    const auto bookmark = makeBookmark(path);
    ASSERT_TRUE(bookmark.has_value()) << bookmark.error().message.toStdString();
    const DataSourceRef ref{.name = u"script.R"_s, .bookmark = *bookmark, .languageRaw = u"r"_s};
    EXPECT_EQ(ref.resolvedURL(), QUrl::fromLocalFile(path));
}
