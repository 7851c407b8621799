// Readers of files that must be regular files: a named pipe, a folder or a link
// where one is expected never blocks them, and they say what is wrong.
#include "Platform/posix/RegularFile.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/PropertyList.h"
#include "Platform/XdgAutostartEntry.h"
#include "Platform/xdg/XdgApplicationDirectory.h"

#include "Platform/NamedPipeSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::platform;
using namespace ferrick::platform::testsupport;

namespace {

// One row per reader under test: the path it expects its file at, and a call that turns its own
// way of reporting trouble into one bool, so that a single test body serves them all.
struct PipeReaderRow {
    const char *name;
    QString relativePath; ///< where the pipe is put, below the temporary folder
    /// Reads through the code under test; returns true when it reported a failure.
    std::function<bool(const QString &path)> readFails;
};

class NamedPipeWhereAFileIsExpected : public ::testing::TestWithParam<PipeReaderRow>
{
};

// The pipe has no writer, so a plain blocking open for reading would hang here. The reader must
// come back, report the failure in its own way and leave the pipe in place.
TEST_P(NamedPipeWhereAFileIsExpected, IsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(GetParam().relativePath);
    // Some rows put the pipe several folders deep, as in Ondrel.app/Contents/Info.plist. mkpath
    // makes them all and also succeeds when the folder is already there, as for the row with just
    // "file".
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(makeNamedPipe(path));
    bool failed = false;
    EXPECT_TRUE(returnsWithoutWaitingOnThePipe(path, [&] { failed = GetParam().readFails(path); }))
        << "the reader waited in open() for a writer";
    EXPECT_TRUE(failed);
    EXPECT_TRUE(QFileInfo(path).exists()) << "the pipe is left where it is";
}

// The last argument names each test after its row. GoogleTest wants these names unique and made of
// letters, digits and underscores, so keep to that when adding a reader.
INSTANTIATE_TEST_SUITE_P(
    Readers, NamedPipeWhereAFileIsExpected,
    ::testing::Values(
        PipeReaderRow{"RegularFileRead", QStringLiteral("file"),
                      [](const QString &path) {
                          const auto read = RegularFile::read(path, 1024);
                          return read.status == RegularFile::Status::NotRegular
                              && read.error == QStringLiteral("not a regular file");
                      }},
        PipeReaderRow{"DefaultsStoreAtStart", QStringLiteral("Ferrick/app.ferrick.json"),
                      [](const QString &path) {
                          JsonDefaultsStore store(path, JsonDefaultsStore::ExternalChanges::Ignore);
                          store.setValue(QStringLiteral("key"), true);
                          // The store starts empty and still takes values in memory: the new key
                          // is the only one. Writing it out is what fails, which synchronize
                          // reports by returning false.
                          return store.keys() == QStringList{QStringLiteral("key")} && !store.synchronize();
                      }},
        PipeReaderRow{"DefaultsFileRead", QStringLiteral("Ferrick/app.ferrick.json"),
                      [](const QString &path) {
                          QString error;
                          return !JsonDefaultsStore::readFile(path, &error)
                              && error == QStringLiteral("not a regular file");
                      }},
        PipeReaderRow{"PropertyList", QStringLiteral("Info.plist"),
                      [](const QString &path) { return !PropertyList::readFile(path); }},
        PipeReaderRow{"ApplicationBundleInfo", QStringLiteral("Ondrel.app/Contents/Info.plist"),
                      [](const QString &path) {
                          // The path ends in Contents/Info.plist, so the folder above Contents is
                          // the bundle. It stays valid with the pipe inside; the failure shows as
                          // an empty dictionary.
                          const ApplicationBundle bundle(QFileInfo(path).path() + QStringLiteral("/.."));
                          return bundle.isValid() && bundle.infoDictionary().isEmpty();
                      }},
        PipeReaderRow{"AutostartEntry", QStringLiteral("autostart/app.ferrick.Ondrel.desktop"),
                      [](const QString &path) {
                          const XdgAutostartEntry entry(QFileInfo(path).path(), QFileInfo(path).fileName());
                          return entry.read().status == XdgAutostartEntry::Status::Unreadable;
                      }},
        // The listing leaves pipes out, but not a link to one.
        PipeReaderRow{"ApplicationsFolderLinkToAPipe", QStringLiteral("applications/pipe"),
                      [](const QString &path) {
                          const QString folder = QFileInfo(path).path();
                          // QFile::link takes the target first. The link carries the .desktop name
                          // that the lookup asks for, so the search meets the pipe through it.
                          QFile::link(path, folder + QStringLiteral("/org.example.Pipe.desktop"));
                          return !XdgApplicationDirectory({folder}).entryNames(QStringLiteral("org.example.Pipe"));
                      }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RegularFile, RefusesLinksOnlyWhenAskedAndFilesBeyondTheLimit)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closing flushes QFile's buffer; without it the reads below could find fewer than five bytes.
    file.close();
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));

    // The limit is inclusive: five bytes pass with a limit of 5 and are TooLarge with 4. Links are
    // followed unless the caller passes Links::Refuse.
    EXPECT_EQ(RegularFile::read(link, 5).bytes, QByteArray("12345"));
    EXPECT_EQ(RegularFile::read(link, 5, RegularFile::Links::Refuse).status, RegularFile::Status::SymbolicLink);
    EXPECT_EQ(RegularFile::read(target, 4).status, RegularFile::Status::TooLarge);
    EXPECT_EQ(RegularFile::read(dir.path(), 5).status, RegularFile::Status::NotRegular);
    EXPECT_EQ(RegularFile::read(dir.filePath(QStringLiteral("none")), 5).status, RegularFile::Status::Missing);

    EXPECT_EQ(RegularFile::inspect(target), RegularFile::Status::Ok);
    QString error;
    // Unlike read, inspect reports a link without being asked to refuse it, and its message names
    // the path.
    EXPECT_EQ(RegularFile::inspect(link, &error), RegularFile::Status::SymbolicLink);
    EXPECT_EQ(error, link + QStringLiteral(" is a symbolic link"));
    EXPECT_EQ(RegularFile::inspect(dir.path()), RegularFile::Status::NotRegular);
}

} // namespace
