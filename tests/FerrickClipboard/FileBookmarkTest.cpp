#include "FerrickClipboard/FileBookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ferrick::clipboard;

namespace {

quint64 inodeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

class Folder
{
public:
    QString at(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name) const { return writeAt(at(name), "content"); }
    static QString writeAt(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    /// Makes new files at `path` until one is given `inode`; false when the
    /// file system did not hand it out again within a few hundred tries.
    bool reuseInode(const QString &path, quint64 inode, const QByteArray &bytes = "content") const
    {
        for (int attempt = 0; attempt < 500; ++attempt) {
            writeAt(path, bytes);
            if (inodeOf(path) == inode)
                return true;
            // Kept aside, so the next new file is given another free inode.
            if (!QFile::rename(path, at(QStringLiteral("aside/") + QString::number(attempt))))
                return false;
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
};

/// Where the bookmark should find the file (empty: nowhere); none when the
/// case could not be set up here.
using Expected = std::optional<QString>;

/// What happens to docs/a.txt ("content") after its bookmark was made.
struct Row {
    const char *name;
    /// Keys taken out of the stored bookmark: older stored forms, or a file
    /// system without handles.
    std::vector<const char *> withoutKeys;
    Expected (*act)(const Folder &folder, const QString &original);
    /// The stored handle is one of another generation of the inode: the file
    /// found is a new one given the old inode within the clock tick its
    /// birth time is stamped at, so only the handle tells them apart.
    bool otherGeneration = false;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

class FileBookmarkTest : public testing::TestWithParam<Row>
{
};

TEST_P(FileBookmarkTest, FindsTheSameFileAndNoOther)
{
    Folder folder;
    QDir().mkpath(folder.at(QStringLiteral("aside")));
    const QString original = folder.write(QStringLiteral("docs/a.txt"));
    const std::optional<QByteArray> made = FileBookmark::make(original);
    ASSERT_TRUE(made);
    QJsonObject object = QJsonDocument::fromJson(*made).object();
    for (const char *key : GetParam().withoutKeys)
        object.remove(QString::fromLatin1(key));
    if (GetParam().otherGeneration) {
        QByteArray handle = QByteArray::fromBase64(object.value(QStringLiteral("handle")).toString().toLatin1());
        ASSERT_FALSE(handle.isEmpty()) << "this file system gives out no handles";
        handle.back() = char(handle.back() ^ 0x5a);
        object.insert(QStringLiteral("handle"), QString::fromLatin1(handle.toBase64()));
    }
    const QByteArray bookmark = QJsonDocument(object).toJson(QJsonDocument::Compact);

    const Expected expected = GetParam().act(folder, original);
    if (!expected)
        GTEST_SKIP() << "the file system did not give the inode out again";
    EXPECT_EQ(FileBookmark::resolve(bookmark).value_or(QString()), *expected);
}

Expected renamed(const Folder &folder, const QString &original)
{
    const QString to = folder.at(QStringLiteral("docs/b.txt"));
    EXPECT_TRUE(QFile::rename(original, to));
    return to;
}

Expected moved(const Folder &folder, const QString &original)
{
    QDir().mkpath(folder.at(QStringLiteral("archive/2024")));
    const QString to = folder.at(QStringLiteral("archive/2024/a.txt"));
    EXPECT_TRUE(QFile::rename(original, to));
    return to;
}

Expected movedAndChanged(const Folder &folder, const QString &original)
{
    const QString to = moved(folder, original).value();
    QFile file(to);
    EXPECT_TRUE(file.open(QIODevice::Append));
    file.write(" and more");
    return to;
}

Expected changedInPlace(const Folder &, const QString &original)
{
    QFile file(original);
    EXPECT_TRUE(file.open(QIODevice::Append));
    file.write(" and more");
    return original;
}

Expected deleted(const Folder &, const QString &original)
{
    EXPECT_TRUE(QFile::remove(original));
    return QString();
}

/// Deleted, and a new file elsewhere is given its inode.
Expected inodeReused(const Folder &folder, const QString &original)
{
    const quint64 inode = inodeOf(original);
    EXPECT_TRUE(QFile::remove(original));
    if (!folder.reuseInode(folder.at(QStringLiteral("docs/new.txt")), inode))
        return std::nullopt;
    return QString();
}

/// Deleted, and a new file at the same path is given its inode.
Expected inodeReusedInPlace(const Folder &folder, const QString &original)
{
    const quint64 inode = inodeOf(original);
    EXPECT_TRUE(QFile::remove(original));
    if (!folder.reuseInode(original, inode))
        return std::nullopt;
    return QString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileBookmarkTest,
    testing::Values(Row{"InPlace", {}, [](const Folder &, const QString &original) { return Expected(original); }},
                    Row{"Renamed", {}, renamed},
                    Row{"MovedToAnotherFolder", {}, moved},
                    Row{"MovedAndChanged", {}, movedAndChanged},
                    Row{"Deleted", {}, deleted},
                    Row{"DeletedAndItsInodeReused", {}, inodeReused},
                    Row{"DeletedAndItsInodeReusedAtItsPath", {}, inodeReusedInPlace},
                    Row{"InodeReusedWithinOneTickAtItsPath", {},
                        [](const Folder &, const QString &) { return Expected(QString()); }, true},
                    Row{"InodeReusedWithinOneTickElsewhere", {},
                        [](const Folder &folder, const QString &original) {
                            renamed(folder, original);
                            return Expected(QString());
                        },
                        true},
                    // Stored before handles, modification times and sizes were recorded.
                    Row{"OldFormRenamed", {"handle", "modified", "size"}, renamed},
                    Row{"OldFormMovedAndChanged", {"handle", "modified", "size"}, movedAndChanged},
                    Row{"OldFormDeleted", {"handle", "modified", "size"}, deleted},
                    // A file system that gives out no handles.
                    Row{"NoHandleMoved", {"handle"}, moved},
                    Row{"NoHandleChangedInPlace", {"handle"}, changedInPlace},
                    Row{"NoHandleMovedAndChangedIsNotFollowed",
                        {"handle"},
                        [](const Folder &folder, const QString &original) {
                            movedAndChanged(folder, original);
                            return Expected(QString());
                        }},
                    Row{"NoHandleDeletedAndItsInodeReused", {"handle"},
                        [](const Folder &folder, const QString &original) -> Expected {
                            const quint64 inode = inodeOf(original);
                            EXPECT_TRUE(QFile::remove(original));
                            // Only its size tells the new file apart when nothing else can.
                            if (!folder.reuseInode(folder.at(QStringLiteral("docs/new.txt")), inode, "other content"))
                                return std::nullopt;
                            return QString();
                        }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FileBookmarkStoredFormTest, DamagedBookmarksResolveToNothing)
{
    Folder folder;
    const QString path = folder.write(QStringLiteral("a.txt"));
    QJsonObject object = QJsonDocument::fromJson(FileBookmark::make(path).value()).object();
    for (const char *key : {"handle", "modified", "size", "birth"}) {
        SCOPED_TRACE(key);
        QJsonObject damaged = object;
        damaged.insert(QString::fromLatin1(key), QStringLiteral("!!"));
        EXPECT_FALSE(FileBookmark::resolve(QJsonDocument(damaged).toJson()));
    }
    EXPECT_FALSE(FileBookmark::resolve("not a bookmark"));
    EXPECT_EQ(FileBookmark::resolve(QJsonDocument(object).toJson()), path);
}

} // namespace
