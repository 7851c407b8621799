/*
 * Checks the list of files kept for a clipboard entry: built from URLs, written to JSON bytes,
 * read back, and turned into URLs again through its bookmarks. The tests work on real files in a
 * temporary folder, because what a payload accepts and resolves depends on the disk at that
 * moment. The stored bytes are compared exactly, so a change of key order or escaping shows up
 * here.
 */
#include "FerrickClipboard/ClipboardFilePayload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::clipboard;

namespace {

class ClipboardFilePayloadTest : public ::testing::Test
{
protected:
    // Makes the parent folders first, since opening a file for writing does not create them;
    // "docs/a.txt" therefore works in an empty folder.
    QString touch(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        return path;
    }

    // Made anew for each test and deleted with the fixture, so no test sees the files of another.
    QTemporaryDir dir;
};

TEST_F(ClipboardFilePayloadTest, KeepsOnlyExistingLocalFiles)
{
    const QString a = touch(QStringLiteral("docs/a.txt"));
    const QString gone = touch(QStringLiteral("docs/gone.txt"));
    QFile::remove(gone);
    QDir().mkpath(dir.filePath(QStringLiteral("folder")));

    // Four URLs go in and two entries come out, in input order: the removed file and the web
    // address are dropped, while a folder counts as existing.
    const auto payload = ClipboardFilePayload::fromURLs({QUrl::fromLocalFile(a), QUrl::fromLocalFile(gone),
                                                          QUrl(QStringLiteral("https://example.org/x")),
                                                          QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder")))});
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->names(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("folder")}));
    EXPECT_EQ(payload->entries()[0].path, a);
    // With nothing usable left the result is empty, not a payload without entries.
    EXPECT_FALSE(ClipboardFilePayload::fromURLs({QUrl(QStringLiteral("https://example.org/x"))}));
}

TEST_F(ClipboardFilePayloadTest, StoredFormIsCompactSortedJsonAndRoundTrips)
{
    const ClipboardFilePayload payload({{QStringLiteral("r\u00E9sum\u00E9 \"1\".txt"), QStringLiteral("/home/u/r\u00E9sum\u00E9 \"1\".txt"),
                                         QByteArray("\x01\x02\xff", 3)}});
    const QByteArray stored = payload.serialized();
    // The bookmark bytes 01 02 ff are "AQL/" in Base64, and the slash is then escaped for JSON, as
    // in the path. Accented letters stay raw UTF-8.
    EXPECT_EQ(stored, QByteArray("{\"entries\":[{\"bookmark\":\"AQL\\/\",\"name\":\"r\xC3\xA9sum\xC3\xA9 \\\"1\\\".txt\","
                                 "\"path\":\"\\/home\\/u\\/r\xC3\xA9sum\xC3\xA9 \\\"1\\\".txt\"}]}"));
    EXPECT_EQ(ClipboardFilePayload::fromSerialized(stored), payload);

    struct Row {
        const char *name;
        QByteArray bytes;
        bool decodes;
    };
    // One bad entry rejects the whole payload: the "missing bookmark" row has a complete first
    // entry and still fails.
    const std::vector<Row> table = {
        {"other key order and spacing", R"( { "entries" : [ { "path":"/a", "name":"a", "bookmark":"AA==" } ] } )", true},
        {"empty entries", R"({"entries":[]})", false},
        {"missing bookmark", R"({"entries":[{"name":"a","path":"/a","bookmark":"AA=="},{"name":"b","path":"/b"}]})", false},
        {"bad base64", R"({"entries":[{"name":"a","path":"/a","bookmark":"!!"}]})", false},
        {"not json", "garbage", false},
        {"no entries key", R"({"files":[]})", false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClipboardFilePayload::fromSerialized(row.bytes).has_value(), row.decodes);
    }
}

TEST_F(ClipboardFilePayloadTest, BookmarksFollowMovesAndForgetDeletedFiles)
{
    const QString a = touch(QStringLiteral("docs/a.txt"));
    const QString b = touch(QStringLiteral("docs/b.txt"));
    const QString c = touch(QStringLiteral("docs/c.txt"));
    const auto payload = ClipboardFilePayload::fromURLs({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
    ASSERT_TRUE(payload);

    // The move changes folder and name, so the old path cannot find this file; its bookmark has
    // to.
    QDir().mkpath(dir.filePath(QStringLiteral("archive/2024")));
    const QString moved = dir.filePath(QStringLiteral("archive/2024/renamed-a.txt"));
    ASSERT_TRUE(QFile::rename(a, moved));
    ASSERT_TRUE(QFile::remove(b));
    // A new file where b was is not b.
    touch(QStringLiteral("docs/b.txt"));

    const auto restored = ClipboardFilePayload::fromSerialized(payload->serialized());
    ASSERT_TRUE(restored);
    const QList<QUrl> urls = restored->resolvedURLs();
    QStringList paths;
    for (const auto &url : urls)
        paths.append(url.toLocalFile());
    EXPECT_EQ(paths, (QStringList{moved, c}));
}

} // namespace
