/*
 * Checks how the folders for configuration, data, cache and runtime files are found from
 * environment variables, and what is used when a variable is unset, empty or relative. The
 * environment belongs to the whole process, so the tests change it through a guard object. The
 * runtime folder has tests of its own because its fallback creates a folder and must refuse one
 * that others could enter or redirect.
 */
#include "Platform/XdgPaths.h"

#include "EnvironmentGuard.h"
#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace ferrick::platform;
using ferrick::testsupport::EnvironmentGuard;

namespace {

struct XdgCase {
    const char *name;
    const char *variable;
    // No value means the variable is unset, which is a different case from set but empty.
    std::optional<QByteArray> value;
    QString (*resolve)();
    QString expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const XdgCase &row, std::ostream *out) { *out << row.name; }

class XdgPathsTest : public ::testing::TestWithParam<XdgCase>
{
protected:
    EnvironmentGuard environment;
    CaptureLogSink::Installed capture;
};

TEST_P(XdgPathsTest, ResolvesFromTheEnvironmentOrHome)
{
    const auto &row = GetParam();
    // The expected defaults have a single slash before .config, so the trailing slash here must
    // not be doubled when the paths are joined.
    environment.set("HOME", QByteArray("/home/tester/"));
    environment.set(row.variable, row.value);
    EXPECT_EQ(row.resolve(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XdgPathsTest,
    ::testing::Values(
        XdgCase{"ConfigAbsolute", "XDG_CONFIG_HOME", "/srv/conf", xdg::configHome, "/srv/conf"},
        XdgCase{"ConfigTrailingSlash", "XDG_CONFIG_HOME", "/srv/conf//", xdg::configHome, "/srv/conf"},
        XdgCase{"ConfigRelativeIgnored", "XDG_CONFIG_HOME", "conf", xdg::configHome, "/home/tester/.config"},
        XdgCase{"ConfigEmptyIgnored", "XDG_CONFIG_HOME", "", xdg::configHome, "/home/tester/.config"},
        XdgCase{"ConfigUnset", "XDG_CONFIG_HOME", std::nullopt, xdg::configHome, "/home/tester/.config"},
        XdgCase{"DataAbsolute", "XDG_DATA_HOME", "/srv/data", xdg::dataHome, "/srv/data"},
        XdgCase{"DataUnset", "XDG_DATA_HOME", std::nullopt, xdg::dataHome, "/home/tester/.local/share"},
        XdgCase{"CacheRelativeIgnored", "XDG_CACHE_HOME", "./cache", xdg::cacheHome, "/home/tester/.cache"},
        XdgCase{"CacheAbsolute", "XDG_CACHE_HOME", "/var/cache/t", xdg::cacheHome, "/var/cache/t"},
        XdgCase{"RuntimeAbsolute", "XDG_RUNTIME_DIR", "/run/user/1000", xdg::runtimeDir, "/run/user/1000"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(XdgHomeTest, RelativeHomeFallsBackToThePasswordDatabase)
{
    EnvironmentGuard environment;
    environment.set("HOME", QByteArray("relative/home"));
    environment.set("XDG_CONFIG_HOME", std::nullopt);
    // The real home folder differs between machines, so only the shape of the path is checked.
    const QString config = xdg::configHome();
    EXPECT_TRUE(QDir::isAbsolutePath(config)) << config.toStdString();
    EXPECT_TRUE(config.endsWith("/.config")) << config.toStdString();
}

class XdgRuntimeFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The relative runtime folder below is not accepted, which forces the fallback, and TMPDIR
        // steers that fallback into this test's own folder. The name ends in the user id, so user
        // 1000 gets ondrel-runtime-1000.
        environment.set("TMPDIR", temp.path().toUtf8());
        environment.set("XDG_RUNTIME_DIR", QByteArray("relative"));
        expected = temp.path() + QStringLiteral("/ondrel-runtime-%1").arg(::getuid());
    }

    EnvironmentGuard environment;
    CaptureLogSink::Installed capture;
    QTemporaryDir temp;
    QString expected;
};

TEST_F(XdgRuntimeFallbackTest, CreatesAPrivateFolderInTheTemporaryFolder)
{
    EXPECT_EQ(xdg::runtimeDir(), expected);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(xdg::runtimeDir(), expected); // an existing private folder is reused
}

TEST_F(XdgRuntimeFallbackTest, RefusesAFolderOthersCanReachOrALinkPlantedThere)
{
    // The umask can take bits away from mkdir's mode, so chmod then sets 0755 exactly; without it
    // a strict umask could leave the folder private and the case would test nothing.
    ASSERT_EQ(::mkdir(QFile::encodeName(expected).constData(), 0755), 0);
    ::chmod(QFile::encodeName(expected).constData(), 0755);
    EXPECT_EQ(xdg::runtimeDir(), QString());
    EXPECT_FALSE(capture->messages(LogLevel::Error).isEmpty());

    ASSERT_EQ(::rmdir(QFile::encodeName(expected).constData()), 0);
    // The target is a private 0700 folder, so its permissions would pass and only the link itself
    // can cause the refusal.
    const QString target = temp.path() + QStringLiteral("/elsewhere");
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(target, expected));
    EXPECT_EQ(xdg::runtimeDir(), QString());
}

} // namespace
