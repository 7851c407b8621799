#include "FerrickCore/AppDataDirectory.h"
#include "FerrickCore/PackagedResources.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrick::core;
using ferrick::platform::MemoryDefaultsStore;

namespace {

struct ResolveRow {
    const char *name;
    QMap<QString, QString> environment;
    QVariantMap defaults;
    QString expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ResolveRow &row, std::ostream *out) { *out << row.name; }

class AppDataDirectoryResolveTest : public ::testing::TestWithParam<ResolveRow> {
};

const QString live = QStringLiteral("/live/override");
constexpr qint64 alivePid = 4242;

QVariantMap stored(const QVariant &path, const QVariant &pid)
{
    QVariantMap map;
    if (path.isValid())
        map.insert(AppDataDirectory::defaultsKey, path);
    if (pid.isValid())
        map.insert(AppDataDirectory::defaultsOwnerPIDKey, pid);
    return map;
}

} // namespace

TEST_P(AppDataDirectoryResolveTest, Resolves)
{
    const auto &row = GetParam();
    MemoryDefaultsStore defaults(row.defaults);
    QList<qint64> asked;
    const auto alive = [&](qint64 pid) {
        asked << pid;
        return pid == alivePid;
    };
    EXPECT_EQ(AppDataDirectory::resolve(row.environment, defaults, alive, QStringLiteral("/A")), row.expected);
    for (qint64 pid : asked)
        EXPECT_GT(pid, 0) << "liveness asked for a non-positive id";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppDataDirectoryResolveTest,
    ::testing::Values(
        ResolveRow{"NoOverrides", {}, {}, "/A/Ferrick"},
        ResolveRow{"EnvironmentAbsoluteWinsOverLiveDefaults", {{"ONDREL_DATA_DIR", "/env/dir"}},
                   stored(live, alivePid), "/env/dir"},
        ResolveRow{"EnvironmentRelativeIgnored", {{"ONDREL_DATA_DIR", "rel/dir"}}, stored(live, alivePid), live},
        ResolveRow{"EnvironmentEmptyIgnored", {{"ONDREL_DATA_DIR", ""}}, {}, "/A/Ferrick"},
        ResolveRow{"DefaultsWithLiveOwner", {}, stored(live, alivePid), live},
        ResolveRow{"DefaultsWithDeadOwner", {}, stored(live, 777), "/A/Ferrick"},
        ResolveRow{"DefaultsOwnerZero", {}, stored(live, 0), "/A/Ferrick"},
        ResolveRow{"DefaultsOwnerNegative", {}, stored(live, -alivePid), "/A/Ferrick"},
        ResolveRow{"DefaultsOwnerAbsent", {}, stored(live, {}), "/A/Ferrick"},
        ResolveRow{"DefaultsOwnerBeyond32Bits", {}, stored(live, alivePid + (qint64(1) << 32)), "/A/Ferrick"},
        ResolveRow{"DefaultsOwnerNotANumber", {}, stored(live, QStringLiteral("4242")), "/A/Ferrick"},
        ResolveRow{"DefaultsRelativePathIgnored", {}, stored(QStringLiteral("rel"), alivePid), "/A/Ferrick"},
        ResolveRow{"DefaultsPathNotAString", {}, stored(qint64(5), alivePid), "/A/Ferrick"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppDataDirectoryTest, LivenessBySignalZeroCountsEpermAsAlive)
{
    EXPECT_TRUE(ferrick::platform::isProcessAlive(getpid()));
    // A process of another user: kill(pid, 0) fails with EPERM, which still
    // means alive. Running as root, ask from a child that gave up root.
    if (geteuid() != 0) {
        EXPECT_TRUE(ferrick::platform::isProcessAlive(1));
    } else {
        const pid_t parent = getpid();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            errno = 0;
            const bool alive = ferrick::platform::isProcessAlive(parent);
            _exit(alive && ::kill(parent, 0) != 0 && errno == EPERM ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not drop root; 1: EPERM not counted as alive";
    }
    EXPECT_FALSE(ferrick::platform::isProcessAlive(0));
    EXPECT_FALSE(ferrick::platform::isProcessAlive(-1));
    EXPECT_FALSE(ferrick::platform::isProcessAlive(qint64(1) << 40));
    // Beyond the kernel's pid_max no process can exist.
    EXPECT_FALSE(ferrick::platform::isProcessAlive(0x7ffffff0));
}

TEST(AppDataDirectoryTest, ResolveTouchesNothingAndCreatingMakesPrivateFolders)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    MemoryDefaultsStore defaults;
    const QString support = temp.filePath(QStringLiteral("new/support"));
    const QString path = AppDataDirectory::resolve({}, defaults, {}, support);
    EXPECT_EQ(path, support + QStringLiteral("/Ferrick"));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("new"))));

    AppDataDirectory::createPrivateDirectory(path);
    AppDataDirectory::createPrivateDirectory(path); // an existing folder is fine
    for (const QString &created : {temp.filePath(QStringLiteral("new")), support, path}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &info), 0) << created.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created.toStdString();
    }
}

TEST(AppDataDirectoryTest, BaseHonoursEnvironmentAndReportsFailure)
{
    QTemporaryDir temp;
    MemoryDefaultsStore defaults;
    const QString target = temp.filePath(QStringLiteral("data"));
    qputenv("ONDREL_DATA_DIR", QFile::encodeName(target));
    EXPECT_EQ(AppDataDirectory::base(defaults), target);
    EXPECT_TRUE(QFileInfo(target).isDir());

    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("ONDREL_DATA_DIR", QFile::encodeName(temp.filePath(QStringLiteral("file/below"))));
    EXPECT_THROW(AppDataDirectory::base(defaults), AppDataDirectory::CreationError);
    qunsetenv("ONDREL_DATA_DIR");
}

TEST(PackagedResourcesTest, PrefersMacOSFolderThenResourcesThenFallback)
{
    QTemporaryDir root;
    const QDir dir(root.path());
    const auto fallback = [] { return QStringLiteral("fallback"); };
    const QString name = QStringLiteral("Ferrick_FerrickMedia");
    EXPECT_EQ(PackagedResources::bundle(name, root.path(), fallback), QStringLiteral("fallback"));

    ASSERT_TRUE(dir.mkpath(QStringLiteral("Contents/Resources/Ferrick_FerrickMedia.bundle")));
    EXPECT_EQ(PackagedResources::bundle(name, root.path(), fallback),
              dir.filePath(QStringLiteral("Contents/Resources/Ferrick_FerrickMedia.bundle")));

    ASSERT_TRUE(dir.mkpath(QStringLiteral("Contents/MacOS/Ferrick_FerrickMedia.bundle")));
    EXPECT_EQ(PackagedResources::bundle(name, root.path(), fallback),
              dir.filePath(QStringLiteral("Contents/MacOS/Ferrick_FerrickMedia.bundle")));
}
