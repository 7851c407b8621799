/*
 * Checks how permission reports are read, written as JSON and compared, and how the attribution's
 * raw names are parsed. PermissionReport::read() combines a FakeChecker with an identifier, a path
 * and an attribution, so a state the test sets turns up in the report's entries. The JSON is
 * compared as text and also parsed back with Qt, which covers both its layout and its meaning.
 */
#include "FerrickPermissions/PermissionReport.h"

#include "PermissionTestDoubles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ferrick::permissions;
using namespace ferrick::permissions::testsupport;

// Key order, two-space indents, the space before each colon and the absence of a final newline all
// count here, so any change to the writer's layout fails this test.
TEST(PermissionReport, JsonMatchesByteForByte)
{
    FakeChecker checker;
    // The other four kinds are left unset and come out as notDetermined, the double's default.
    checker.states[PermissionKind::Microphone] = PermissionState::Granted;
    checker.states[PermissionKind::AudioCapture] = PermissionState::Unknown;
    // The path holds slashes and quotes on purpose: in the expected text they become \/ and \",
    // while the middle dots of the feature texts go out unescaped.
    const PermissionReport report = PermissionReport::read(checker, QStringLiteral("app.ferrick.Ondrel"),
                                                           QStringLiteral("/opt/Ondrel \"x\".app"),
                                                           PermissionReadAttribution::Launchd);
    const QByteArray expected = R"({
  "attribution" : "launchd",
  "bundleIdentifier" : "app.ferrick.Ondrel",
  "bundlePath" : "\/opt\/Ondrel \"x\".app",
  "permissions" : [
    {
      "displayName" : "Accessibility",
      "feature" : "Dictation · Dock previews · Auto-switch",
      "kind" : "accessibility",
      "preflightable" : true,
      "requiresRelaunch" : false,
      "state" : "notDetermined"
    },
    {
      "displayName" : "Screen Recording",
      "feature" : "Dock previews",
      "kind" : "screenRecording",
      "preflightable" : true,
      "requiresRelaunch" : true,
      "state" : "notDetermined"
    },
    {
      "displayName" : "Input Monitoring",
      "feature" : "Keyboard auto-switch",
      "kind" : "inputMonitoring",
      "preflightable" : true,
      "requiresRelaunch" : false,
      "state" : "notDetermined"
    },
    {
      "displayName" : "Microphone",
      "feature" : "Dictation",
      "kind" : "microphone",
      "preflightable" : true,
      "requiresRelaunch" : false,
      "state" : "granted"
    },
    {
      "displayName" : "Calendar",
      "feature" : "Focus · Calendar",
      "kind" : "calendar",
      "preflightable" : true,
      "requiresRelaunch" : false,
      "state" : "notDetermined"
    },
    {
      "displayName" : "Audio Recording",
      "feature" : "Audio mixer",
      "kind" : "audioCapture",
      "preflightable" : false,
      "requiresRelaunch" : false,
      "state" : "unknown"
    }
  ],
  "trustworthy" : true
})";
    EXPECT_EQ(report.json(), expected);
    // And it is JSON that a reader takes back as written.
    const QJsonObject parsed = QJsonDocument::fromJson(report.json()).object();
    EXPECT_EQ(parsed.value("bundlePath").toString(), QStringLiteral("/opt/Ondrel \"x\".app"));
}

TEST(PermissionReport, ControlCharactersAreEscaped)
{
    FakeChecker checker;
    const PermissionReport report = PermissionReport::read(checker, QStringLiteral("a\tb\nc\x01"), QString(),
                                                           PermissionReadAttribution::ParentProcess);
    const QByteArray json = report.json();
    // These are raw strings, so \t here is a backslash and a letter, as it stands in the JSON, not
    // a tab.
    EXPECT_TRUE(json.contains(R"("bundleIdentifier" : "a\tb\nc\u0001")"));
    EXPECT_TRUE(json.contains(R"("attribution" : "parentProcess")"));
    // The parentProcess attribution turns trustworthy off; with launchd the test above expects it
    // on.
    EXPECT_TRUE(json.contains(R"("trustworthy" : false)"));
    EXPECT_EQ(QJsonDocument::fromJson(json).object().value("bundleIdentifier").toString(),
              QStringLiteral("a\tb\nc\x01"));
}

TEST(PermissionReport, EqualityCoversEntriesAndIdentity)
{
    FakeChecker checker;
    // Captures the checker by reference, so every call reads the states as they are at that
    // moment, while first keeps what it read earlier.
    const auto read = [&] {
        return PermissionReport::read(checker, "id", "/p.app", PermissionReadAttribution::Launchd);
    };
    const PermissionReport first = read();
    EXPECT_EQ(first, read());
    checker.states[PermissionKind::Calendar] = PermissionState::Denied;
    EXPECT_NE(first, read());
    // One entry for each kind, in the same order as the JSON above.
    EXPECT_EQ(first.entries.size(), 6);
    EXPECT_EQ(first.entries.front().kind, PermissionKind::Accessibility);
    EXPECT_EQ(first.entries.back().kind, PermissionKind::AudioCapture);
}

// Raw names are matched with their case, so a capital L gives no value.
TEST(PermissionReadAttribution, RawValues)
{
    EXPECT_EQ(permissionReadAttributionFromRaw(u"parentProcess"), PermissionReadAttribution::ParentProcess);
    EXPECT_EQ(permissionReadAttributionFromRaw(u"launchd"), PermissionReadAttribution::Launchd);
    EXPECT_FALSE(permissionReadAttributionFromRaw(u"Launchd"));
}
