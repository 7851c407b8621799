/*
 * Pins down small core rules: login item switch and captions, the bundle path check, the test
 * channel gate, version and window level constants, and the surface styles chosen from
 * accessibility settings. Most checks pass plain values to static functions, so their table rows
 * don't depend on each other. The build gate instead writes a small bundle to disk and reads it
 * back through ApplicationBundle. The style test sends fake options through the live reader into
 * the policy.
 */
#include "FerrickCore/AccessibilityDisplayPolicy.h"
#include "FerrickCore/FKWindowLevel.h"
#include "FerrickCore/FerrickVersion.h"
#include "FerrickCore/LiveAccessibilityDisplayReader.h"
#include "FerrickCore/LoginItemPolicy.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "Platform/ApplicationBundle.h"
#include "Platform/fake/FakeAccessibilityDisplayOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::core;

TEST(LoginItemPolicyTest, SwitchStateAndCaptions)
{
    const QString app = QStringLiteral("Ondrel");
    // A failure overrides the caption the state would give, and the location then picks which
    // failure text appears. Without a failure the location has no say: requiresApproval runs
    // outside the application folder and still offers to open Login Items, while
    // failedOutsideApplications has the same state and location and does not.
    const struct {
        const char *name;
        LoginItemState state;
        bool failed;
        bool inApplications;
        bool on;
        bool offersOpen;
        const char *caption;
    } table[] = {
        {"enabled", LoginItemState::Enabled, false, true, true, false,
         "Ondrel starts in the background when you log in."},
        {"requiresApproval", LoginItemState::RequiresApproval, false, false, true, true,
         "The system registered Ondrel as a login item and is waiting for you to allow it under Login Items."},
        {"notRegistered", LoginItemState::NotRegistered, false, true, false, false,
         "Start Ondrel in the background when you log in."},
        {"notFound", LoginItemState::NotFound, false, true, false, false,
         "Start Ondrel in the background when you log in."},
        {"failedInApplications", LoginItemState::Enabled, true, true, true, true,
         "Couldn't turn on launch at login. Try again or open Login Items."},
        {"failedOutsideApplications", LoginItemState::RequiresApproval, true, false, true, false,
         "Launch at login needs Ondrel to run from its application folder."},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // The switch position follows the state alone, so it stays on while approval is pending
        // and after a failed attempt.
        EXPECT_EQ(LoginItemPolicy::switchIsOn(row.state), row.on);
        EXPECT_TRUE(LoginItemPolicy::switchIsEnabled(row.state));
        EXPECT_EQ(LoginItemPolicy::offersOpenLoginItems(row.state, row.failed, row.inApplications), row.offersOpen);
        EXPECT_EQ(LoginItemPolicy::description(row.state, app, row.failed, row.inApplications),
                  QString::fromUtf8(row.caption));
    }
}

TEST(LoginItemPolicyTest, BundleInApplications)
{
    // The path's form decides, not its parent folder: a bundle under a build directory counts as
    // inside. The suffix is case-sensitive and needs a name before it, so both "Ondrel.APP" and a
    // bare ".app" are refused.
    const struct {
        const char *path;
        bool inside;
    } table[] = {{"/opt/Ondrel.app", true},         {"/home/me/build/Ondrel.app", true}, {"/usr/bin", false},
                 {"/home/me/build/Ondrel.APP", false}, {".app", false},                     {"", false}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(LoginItemPolicy::isBundleInApplications(QString::fromUtf8(row.path)), row.inside);
    }
}

// The flag is compared as it stands, with no trimming or case folding, and an absent flag is
// refused like a wrong one.
TEST(TestChannelPolicyTest, FlagMustBeExactlyYes)
{
    EXPECT_TRUE(TestChannelPolicy::allowed(QStringLiteral("YES")));
    for (const char *flag : {"yes", "Yes", " YES", "YES ", "", "1", "true"}) {
        SCOPED_TRACE(flag);
        EXPECT_FALSE(TestChannelPolicy::allowed(QString::fromUtf8(flag)));
    }
    EXPECT_FALSE(TestChannelPolicy::allowed(std::nullopt));
}

TEST(TestChannelPolicyTest, BuildGateReadsTheInfoPlistStringOnly)
{
    // The element type matters as well as the text: a plist boolean or number doesn't open the
    // gate, even where it could be read as true.
    const struct {
        const char *name;
        const char *value; // the XML element under ODTestChannels, or null for none
        bool allowed;
    } table[] = {
        {"stringYES", "<string>YES</string>", true},
        {"lowerCase", "<string>yes</string>", false},
        {"booleanTrue", "<true/>", false},
        {"number", "<integer>1</integer>", false},
        {"missing", nullptr, false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // A fresh directory per row keeps one row's plist from reaching the next; it is removed
        // when the row ends.
        QTemporaryDir temp;
        const QString bundlePath = temp.filePath(QStringLiteral("X.app"));
        // mkpath also creates the Contents folder, without which opening the plist for writing
        // would fail.
        ASSERT_TRUE(QDir().mkpath(bundlePath + QStringLiteral("/Contents/MacOS")));
        QFile plist(bundlePath + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>CFBundleVersion</key><string>25</string>";
        if (row.value)
            xml += QByteArray("<key>ODTestChannels</key>") + row.value;
        xml += "</dict></plist>\n";
        plist.write(xml);
        // Closing flushes the buffered XML, so the bundle below reads a complete file.
        plist.close();
        const ferrick::platform::ApplicationBundle bundle(bundlePath);
        // Asserted first, so that a refusal in the next check comes from the flag and not from a
        // bundle that failed to load.
        ASSERT_TRUE(bundle.isValid());
        EXPECT_EQ(TestChannelPolicy::allowedInThisBuild(bundle), row.allowed);
    }
    EXPECT_FALSE(TestChannelPolicy::allowedInThisBuild(ferrick::platform::ApplicationBundle()));
}

TEST(CoreConstantsTest, VersionAndWindowLevels)
{
    EXPECT_EQ(FerrickVersion::marketing, QStringLiteral("0.23.0"));
    EXPECT_EQ(FerrickVersion::build, 25);
    EXPECT_EQ(FerrickVersion::codeName, QStringLiteral("Mixer"));
    // The rows above write this key as a literal, so a change of the constant has to be made there
    // too.
    EXPECT_EQ(TestChannelPolicy::infoKey, QStringLiteral("ODTestChannels"));
    EXPECT_EQ(FKWindowLevel::permissionHost(true), 3);
    EXPECT_EQ(FKWindowLevel::permissionHost(false), 28);
    // The surface level is tied to the hub by exactly one step, so the two must move together; the
    // welcome level only has to stay below the hub.
    EXPECT_EQ(FKWindowLevel::permissionSurface, FKWindowLevel::hub + 1);
    EXPECT_LT(FKWindowLevel::welcome, FKWindowLevel::hub);
}

TEST(AccessibilityDisplayPolicyTest, StylesFollowTheLiveSettings)
{
    ferrick::platform::FakeAccessibilityDisplayOptions options;
    const LiveAccessibilityDisplayReader reader(options);
    // Reading through the base interface exercises the calls as a consumer of
    // AccessibilityDisplayReading would make them.
    const AccessibilityDisplayReading &reading = reader;
    // With both settings still off in the new fake, the policy picks the animated and glass
    // styles.
    EXPECT_EQ(AccessibilityDisplayPolicy::transitionStyle(reading.reduceMotionEnabled()), SurfaceTransitionStyle::Animated);
    EXPECT_EQ(AccessibilityDisplayPolicy::fillStyle(reading.reduceTransparencyEnabled()), SurfaceFillStyle::Glass);

    // A change of the desktop setting shows in the next read, without a new reader.
    options.setReduceMotion(true);
    options.setReduceTransparency(true);
    EXPECT_EQ(AccessibilityDisplayPolicy::transitionStyle(reading.reduceMotionEnabled()), SurfaceTransitionStyle::Instant);
    EXPECT_EQ(AccessibilityDisplayPolicy::fillStyle(reading.reduceTransparencyEnabled()), SurfaceFillStyle::Solid);
}
