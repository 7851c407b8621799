/*
 * Checks how a bundle is found from an executable's path and how its Info.plist values are read.
 * One test reads the bundle that the build produced, one asks about the test program itself, and
 * the table-driven ones build small folder trees in a temporary directory. A bundle's validity and
 * the readability of its plist are tested apart, because a bundle can be valid and still have no
 * values.
 */
#include "Platform/ApplicationBundle.h"
#include "BuildTree.h"

#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ferrick::platform;

namespace {

// The Info.plist CMake generates for this build.
TEST(ApplicationBundleTest, ReadsTheBuildsInfoPlistWithItsValueTypes)
{
    const ApplicationBundle bundle{ferrick::buildtree::appDir()};
    ASSERT_TRUE(bundle.isValid());

    const QVariant version = bundle.infoValue("CFBundleShortVersionString");
    // The type is checked besides the text because toString() would also accept a number, and hide
    // a plist value read with the wrong type.
    EXPECT_EQ(version.typeId(), QMetaType::QString);
    EXPECT_EQ(version.toString(), QStringLiteral("0.23.0"));

    const QVariant build = bundle.infoValue("CFBundleVersion");
    EXPECT_EQ(build.typeId(), QMetaType::QString);
    EXPECT_EQ(build.toString(), QStringLiteral("25"));

    const QVariant accessory = bundle.infoValue("LSUIElement");
    EXPECT_EQ(accessory.typeId(), QMetaType::Bool);
    EXPECT_TRUE(accessory.toBool());

#ifdef ONDREL_TEST_CHANNELS_ON
    EXPECT_EQ(bundle.infoValue("ODTestChannels"), QVariant(QStringLiteral("YES")));
#else
    // Without the channel define the key must be absent altogether, which shows as an invalid
    // QVariant and not as some other string.
    EXPECT_FALSE(bundle.infoValue("ODTestChannels").isValid());
#endif
    EXPECT_FALSE(bundle.infoValue("NoSuchKey").isValid());
    EXPECT_EQ(bundle.executableDir(), QDir::cleanPath(ferrick::buildtree::appDir()) + "/Contents/MacOS");
    EXPECT_EQ(bundle.resourcesDir(), QDir::cleanPath(ferrick::buildtree::appDir()) + "/Contents/Resources");
}

TEST(ApplicationBundleTest, TheTestProgramIsNotInsideABundle)
{
    const auto bundle = ApplicationBundle::main();
    EXPECT_FALSE(bundle.isValid());
    // The getters must stay usable on an invalid bundle and give empty results.
    EXPECT_TRUE(bundle.bundlePath().isEmpty());
    EXPECT_TRUE(bundle.resourcesDir().isEmpty());
    EXPECT_FALSE(bundle.infoValue("CFBundleVersion").isValid());
}

struct LocationCase {
    const char *name;
    const char *executable; // relative to the temporary folder
    const char *bundle;     // expected bundle, relative; empty: invalid
};

/// Test names and failure messages show the row's name.
void PrintTo(const LocationCase &row, std::ostream *out) { *out << row.name; }

class ApplicationBundleLocationTest : public ::testing::TestWithParam<LocationCase>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no row runs on a
        // half-built tree.
        ASSERT_TRUE(temp.isValid());
        QDir root(temp.path());
        // Plain and .app have the right folders inside, so their names alone can be the reason for
        // refusing them. Gone.app is left out on purpose for the BundleNotOnDisk row. No
        // executable is created either, so the lookup has to work from the path and the bundle
        // folder.
        for (const char *dir : {"Ondrel.app/Contents/MacOS/helpers", "Ondrel.app/Contents/Resources",
                                "Plain/Contents/MacOS", ".app/Contents/MacOS"})
            ASSERT_TRUE(root.mkpath(dir));
        // The file is closed when this local goes out of scope, which puts the plist on disk
        // before the test body reads it.
        QFile plist(root.filePath("Ondrel.app/Contents/Info.plist"));
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>app.ferrick.Ondrel</string></dict></plist>");
    }

    QTemporaryDir temp;
    CaptureLogSink::Installed capture;
};

TEST_P(ApplicationBundleLocationTest, FindsTheBundleAroundAnExecutable)
{
    const auto &row = GetParam();
    const auto bundle = ApplicationBundle::forExecutable(temp.filePath(row.executable));
    if (QByteArray(row.bundle).isEmpty()) {
        EXPECT_FALSE(bundle.isValid());
        EXPECT_TRUE(bundle.bundlePath().isEmpty());
        return;
    }
    ASSERT_TRUE(bundle.isValid());
    // The expected path is cleaned because the UncleanPath row must give the same result as a
    // plain one: MacOS/../MacOS/./voxworker comes down to MacOS/voxworker, directly inside
    // Contents/MacOS.
    EXPECT_EQ(bundle.bundlePath(), QDir::cleanPath(temp.filePath(row.bundle)));
    EXPECT_EQ(bundle.infoValue("CFBundleIdentifier").toString(), QStringLiteral("app.ferrick.Ondrel"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationBundleLocationTest,
    ::testing::Values(LocationCase{"InMacOS", "Ondrel.app/Contents/MacOS/Ondrel", "Ondrel.app"},
                      LocationCase{"UncleanPath", "Ondrel.app/Contents/MacOS/../MacOS/./voxworker", "Ondrel.app"},
                      LocationCase{"BelowMacOS", "Ondrel.app/Contents/MacOS/helpers/tool", ""},
                      LocationCase{"InResources", "Ondrel.app/Contents/Resources/tool", ""},
                      LocationCase{"FolderWithoutAppSuffix", "Plain/Contents/MacOS/Ondrel", ""},
                      LocationCase{"BareAppSuffix", ".app/Contents/MacOS/Ondrel", ""},
                      LocationCase{"BundleNotOnDisk", "Gone.app/Contents/MacOS/Ondrel", ""},
                      LocationCase{"BuildTree", "tests/Platform/PlatformTests", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApplicationBundleInfoTest, AMissingOrMalformedInfoPlistLeavesNoValues)
{
    CaptureLogSink::Installed capture;
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("A.app/Contents"));
    const ApplicationBundle withoutPlist(temp.filePath("A.app"));
    // The folder alone makes the bundle valid; a missing plist just leaves the dictionary empty.
    EXPECT_TRUE(withoutPlist.isValid());
    EXPECT_TRUE(withoutPlist.infoDictionary().isEmpty());

    QFile plist(temp.filePath("A.app/Contents/Info.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    // The key and its value are complete but the document breaks off after them. A reader that
    // kept what it had parsed so far would return true here, and the test demands nothing.
    plist.write("<plist><dict><key>LSUIElement</key><true/>");
    // Closing writes out the buffered text before the next bundle reads the file.
    plist.close();
    const ApplicationBundle malformed(temp.filePath("A.app"));
    EXPECT_TRUE(malformed.isValid());
    EXPECT_FALSE(malformed.infoValue("LSUIElement").isValid());
    // The two bundles together log two errors, so a repeated report for the same plist would fail
    // here.
    EXPECT_EQ(capture->messages(LogLevel::Error).size(), 2);
}

} // namespace

