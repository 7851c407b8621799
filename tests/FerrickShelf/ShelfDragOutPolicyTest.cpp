/*
 * These tests check how a shelf item is copied into a folder of its own when it is dragged out,
 * and how old copies are swept away. Copies go under a namespace folder inside a given root,
 * either in one step or as a prepared folder that is filled later. The tests work on real files in
 * temporary folders, since permissions, symbolic links and modification times are part of what is
 * checked. The last test adds the choice between a root in memory and one on disk, made from the
 * free space the test reports.
 */
#include "FerrickShelf/ShelfDragOutPolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ferrick::shelf;

namespace {

// A failed assertion here ends only this helper. The calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, so a comparison with non-empty content also
// proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lutimes so that a symbolic link gets the time itself and its target is left alone.
// Fractions of a second are cut off.
void setModified(const QString &path, double when)
{
    const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

class ShelfDragOutPolicyTest : public testing::Test
{
protected:
    // Copies go under root and originals under sources, so a test can look at one side without
    // finding the other's files. Both are deleted with the fixture.
    QTemporaryDir root;
    QTemporaryDir sources;
};

TEST_F(ShelfDragOutPolicyTest, EachDragGetsItsOwnPrivateFolderWithTheSameNameAndBytes)
{
    const QString source = sources.filePath(QStringLiteral("report 1.pdf"));
    writeFile(source, QByteArray("%PDF-1.7 body"));
    const std::optional<QString> first = ShelfDragOutPolicy::materialize(source, root.path());
    const std::optional<QString> second = ShelfDragOutPolicy::materialize(source, root.path());
    ASSERT_TRUE(first && second);
    // The same source copied twice must land in two different folders; otherwise the second copy
    // would meet the first under the same file name.
    EXPECT_NE(QFileInfo(*first).absolutePath(), QFileInfo(*second).absolutePath());
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("report 1.pdf"));
    EXPECT_EQ(readFile(*second), QByteArray("%PDF-1.7 body"));
    // Cutting the last part off the copy's folder must give the namespace folder: for "/r/space/X"
    // the section call yields "/r/space".
    EXPECT_EQ(QFileInfo(*first).absolutePath().section(QLatin1Char('/'), 0, -2),
              ShelfDragOutPolicy::namespaceRoot(root.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ShelfDragOutPolicy::namespaceRoot(root.path())).constData(), &info), 0);
    // The mask keeps only the permission bits, which must give the owner full access and nobody
    // else any.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A copy prepared for a drag has its folder at once and its bytes only once
// copied; one asked to stop (at quit) leaves nothing behind.
TEST_F(ShelfDragOutPolicyTest, APreparedCopyIsMadeLaterAndAStoppedOneLeavesNothing)
{
    const QString source = sources.filePath(QStringLiteral("film.mov"));
    writeFile(source, QByteArray("frames"));
    const auto prepared = ShelfDragOutPolicy::prepare(source, root.path());
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(QFileInfo(prepared->folder).isDir());
    EXPECT_EQ(QFileInfo(prepared->path).fileName(), QStringLiteral("film.mov"));
    // The path is already known here but nothing exists at it until copyPrepared has run.
    EXPECT_FALSE(QFile::exists(prepared->path));
    ASSERT_TRUE(ShelfDragOutPolicy::copyPrepared(*prepared));
    EXPECT_EQ(readFile(prepared->path), QByteArray("frames"));

    const auto stopped = ShelfDragOutPolicy::prepare(source, root.path());
    ASSERT_TRUE(stopped);
    // The flag is set before the copy begins, so the call must give up and also take away the
    // folder that prepare had made.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(ShelfDragOutPolicy::copyPrepared(*stopped, &stop));
    EXPECT_FALSE(QFileInfo::exists(stopped->folder));
}

TEST_F(ShelfDragOutPolicyTest, CopiesFoldersWithLinksAsLinks)
{
    const QString folder = sources.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    writeFile(folder + QStringLiteral("/inner/a.txt"), "a");
    // The link is compared by its stored target, so the test does not depend on that file being
    // there.
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(folder + QStringLiteral("/link")).constData()), 0);
    const std::optional<QString> copy = ShelfDragOutPolicy::materialize(folder, root.path());
    ASSERT_TRUE(copy);
    EXPECT_EQ(readFile(*copy + QStringLiteral("/inner/a.txt")), QByteArray("a"));
    EXPECT_EQ(QFileInfo(*copy + QStringLiteral("/link")).symLinkTarget(), QStringLiteral("/etc/hostname"));
}

TEST_F(ShelfDragOutPolicyTest, AFailedCopyLeavesNoFolderAndAForeignNamespaceIsRefused)
{
    EXPECT_FALSE(ShelfDragOutPolicy::materialize(sources.filePath(QStringLiteral("missing")), root.path(),
                                                 [] { return QStringLiteral("ONE"); }));
    EXPECT_TRUE(QDir(ShelfDragOutPolicy::namespaceRoot(root.path())).isEmpty());

    // A link planted where the namespace folder goes is neither used nor followed.
    QTemporaryDir other;
    const QString source = sources.filePath(QStringLiteral("a.txt"));
    writeFile(source, "a");
    QTemporaryDir planted;
    // The link has to be in place before the first copy under this root, because it takes the very
    // path the namespace folder would get.
    ASSERT_EQ(::symlink(QFile::encodeName(other.path()).constData(),
                        QFile::encodeName(ShelfDragOutPolicy::namespaceRoot(planted.path())).constData()),
              0);
    EXPECT_FALSE(ShelfDragOutPolicy::materialize(source, planted.path()));
    // The link's target staying empty shows that nothing was written through it.
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

TEST_F(ShelfDragOutPolicyTest, SweepRemovesCopiesADayOldAndLeavesLinkTargets)
{
    // The sweep is handed this moment as an argument, so the ages below are exact and do not
    // depend on the real clock.
    const double now = 2000000000;
    const QString space = *ShelfDragOutPolicy::privateNamespace(root.path());
    const QString old = space + QStringLiteral("/OLD");
    const QString young = space + QStringLiteral("/YOUNG");
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(QDir().mkpath(young));
    const QString target = sources.filePath(QStringLiteral("keep.txt"));
    writeFile(target, "keep");
    const QString link = old + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const QString plantedLink = space + QStringLiteral("/PLANTED");
    ASSERT_EQ(::symlink(QFile::encodeName(sources.path()).constData(), QFile::encodeName(plantedLink).constData()), 0);
    // The times are set last because making an entry inside a folder renews that folder's
    // modification time. With a limit of 86400 seconds, an age of exactly 86400 is removed and one
    // of 86399 stays.
    setModified(old, now - 86400);
    setModified(plantedLink, now - 90000);
    setModified(young, now - 86399);

    ShelfDragOutPolicy::cleanupStaleCopies(root.path(), 86400, now);
    EXPECT_FALSE(QFileInfo::exists(old));
    // Asks about the link itself, since an exists check would follow it to the sources folder,
    // which is still there.
    EXPECT_FALSE(QFileInfo(plantedLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(young));
    // The swept folder held a link to this file, so its content surviving shows that the sweep
    // deletes links without going through them.
    EXPECT_EQ(readFile(target), QByteArray("keep"));
    EXPECT_TRUE(QDir(space).exists());

    QTemporaryDir empty;
    ShelfDragOutPolicy::cleanupStaleCopies(empty.path(), 86400, now); // no namespace folder: nothing happens
}

} // namespace

namespace {

// The runtime folder holds a tenth of the memory: a file that would take more
// than half of what is free there is copied to the folder on disk instead, so
// a large file can still be dragged out and is not held in memory for a day.
TEST_F(ShelfDragOutPolicyTest, ACopyThatWouldNotFitInMemoryGoesToDisk)
{
    QTemporaryDir memory, disk;
    // The "cache" folder is not made by the test, so a copy to disk has to create its root first.
    const ShelfDragOutPolicy::DragRoots roots{memory.path(), disk.filePath(QStringLiteral("cache"))};
    // With 1000 bytes free, half is 500: the file of 500 bytes may stay in memory and the one of
    // 501 may not.
    std::optional<qint64> memoryFree = 1000;
    // Captures memoryFree by reference, so resetting it further down changes what later calls are
    // told.
    const auto freeSpace = [&](const QString &path) {
        EXPECT_EQ(path, memory.path()) << "only the memory folder's room is asked";
        return memoryFree;
    };
    const QString small = sources.filePath(QStringLiteral("small.txt"));
    writeFile(small, QByteArray(500, 's'));
    const QString large = sources.filePath(QStringLiteral("large.mov"));
    writeFile(large, QByteArray(501, 'l'));
    const QString folder = sources.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    writeFile(folder + QStringLiteral("/a.jpg"), QByteArray(300, 'a'));
    writeFile(folder + QStringLiteral("/inner/b.jpg"), QByteArray(300, 'b'));

    // A missing copy counts as not under the root. The added slash keeps a sibling folder whose
    // name merely begins the same way from matching.
    const auto underRoot = [](const std::optional<QString> &copy, const QString &root) {
        return copy && copy->startsWith(ShelfDragOutPolicy::namespaceRoot(root) + QLatin1Char('/'));
    };
    const std::optional<QString> smallCopy = ShelfDragOutPolicy::materializeForDrag(small, roots, freeSpace);
    EXPECT_TRUE(underRoot(smallCopy, roots.memory)) << smallCopy.value_or("none").toStdString();
    const std::optional<QString> largeCopy = ShelfDragOutPolicy::materializeForDrag(large, roots, freeSpace);
    EXPECT_TRUE(underRoot(largeCopy, roots.disk)) << largeCopy.value_or("none").toStdString();
    EXPECT_EQ(readFile(largeCopy.value_or(QString())), QByteArray(501, 'l'));
    // Each file of 300 bytes would fit alone, but together they make 600, over the 500 allowed, so
    // the whole folder goes to disk.
    const std::optional<QString> folderCopy = ShelfDragOutPolicy::materializeForDrag(folder, roots, freeSpace);
    EXPECT_TRUE(underRoot(folderCopy, roots.disk)) << "a folder counts all its files";
    EXPECT_EQ(readFile(folderCopy.value_or(QString()) + QStringLiteral("/inner/b.jpg")), QByteArray(300, 'b'));

    // Room that cannot be read, or no runtime folder at all: the disk.
    memoryFree.reset();
    // This is the file of 500 bytes that fitted before; now that the free space is unknown it must
    // go to disk.
    EXPECT_TRUE(underRoot(ShelfDragOutPolicy::materializeForDrag(small, roots, freeSpace), roots.disk));
    EXPECT_TRUE(underRoot(ShelfDragOutPolicy::materializeForDrag(small, {QString(), roots.disk}, freeSpace), roots.disk));
}

} // namespace
