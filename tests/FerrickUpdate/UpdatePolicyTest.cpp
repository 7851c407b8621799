// The update rules without an engine: the policy, the controller over a
// recording driver, the gentle reminder and the test channel's arming.
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "FerrickUpdate/UpdateController.h"
#include "FerrickUpdate/UpdatePolicy.h"
#include "FerrickUpdate/UpdaterDriving.h"
#include "FerrickUpdate/UpdaterInstallTestControl.h"
#include "FerrickUpdate/engine/Appcast.h"
#include "FerrickUpdate/engine/UpdateArchive.h"
#include "FerrickUpdate/engine/UpdateVersion.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace ferrick::update {
namespace {

// Runs the update rules on plain values, with times passed in as numbers, so results don't depend
// on the real clock or a network. Many tests are tables: a row holds inputs and the expected
// result, a short body runs once per row, and the row's name becomes the test's name. This fake
// updater sits behind the controller: a test sets its switch and last check, lets the controller
// act, then reads the counters. Further down, version order, feed parsing and archive links are
// checked on strings alone.
class RecordingUpdater final : public UpdaterDriving
{
public:
    bool automatic = true;
    std::optional<double> lastCheck;
    int userChecks = 0;
    int backgroundChecks = 0;

    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic = enabled; }
    std::optional<double> lastUpdateCheckDate() const override { return lastCheck; }
    void checkForUpdates() override { ++userChecks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
};

// MARK: Background checks

struct DueRow {
    const char *name;
    bool automatic;
    std::optional<double> lastCheck;
    bool checks;
};
// GoogleTest finds this overload through the row's namespace and prints the name when a row fails;
// without it the failure would show the struct's raw bytes.
void PrintTo(const DueRow &row, std::ostream *os) { *os << row.name; }

class BackgroundCheckTest : public ::testing::TestWithParam<DueRow>
{
};

TEST_P(BackgroundCheckTest, FollowsTheIntervalAndTheSwitch)
{
    const DueRow &row = GetParam();
    auto updater = std::make_shared<RecordingUpdater>();
    updater->automatic = row.automatic;
    updater->lastCheck = row.lastCheck;
    // The controller gets the named default while the policy call below gets 86400. The rows aged
    // 86399 and 86400 seconds pass on both sides only if the default is one day too.
    UpdateController controller(updater, DistributionChannel::Direct, UpdatePolicy::defaultBackgroundCheckInterval);
    controller.checkForUpdatesInBackgroundIfDue(100000);
    EXPECT_EQ(updater->backgroundChecks, row.checks ? 1 : 0);
    EXPECT_EQ(UpdatePolicy::shouldAutoCheck(DistributionChannel::Direct, row.automatic, row.lastCheck, 100000, 86400),
              row.checks);
}

// Now is 100000, so a last check at 13601 is 86399 seconds old and not yet due, while one at 13600
// is exactly a day old and due. A last check at 105000 lies in the future and counts as due, or a
// clock set back would hold off checks until time caught up. With the switch off, age makes no
// difference.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackgroundCheckTest,
    ::testing::Values(DueRow{"NeverChecked", true, std::nullopt, true},
                      DueRow{"OneSecondShortOfADay", true, 100000 - 86399, false},
                      DueRow{"ExactlyADay", true, 100000 - 86400, true},
                      DueRow{"ClockSetBack", true, 100000 + 5000, true},
                      DueRow{"OffNeverChecked", false, std::nullopt, false},
                      DueRow{"OffLongAgo", false, 0.5, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UpdateControllerTest, AnUnknownChannelTurnsChecksOffAndIgnoresEverything)
{
    auto updater = std::make_shared<RecordingUpdater>();
    UpdateController controller(updater, DistributionChannel::Unknown, 86400);
    // The updater starts with the switch on and no method has been called yet, so the constructor
    // itself must have turned it off.
    EXPECT_FALSE(updater->automatic);
    EXPECT_FALSE(controller.showsUpdateControls());
    controller.setAutomaticChecksEnabled(true);
    controller.checkForUpdates();
    // With no check recorded this would be due on the direct channel with the switch on; here the
    // channel overrules both.
    controller.checkForUpdatesInBackgroundIfDue(1e9);
    EXPECT_FALSE(controller.automaticChecksEnabled());
    EXPECT_EQ(updater->userChecks + updater->backgroundChecks, 0);
    EXPECT_EQ(UpdatePolicy::distributionChannel(QString()), DistributionChannel::Unknown);
    EXPECT_EQ(UpdatePolicy::distributionChannel(QStringLiteral("/opt/Ondrel.app")), DistributionChannel::Direct);
}

// MARK: Public key

struct KeyRow {
    const char *name;
    std::optional<QString> key;
    bool usable;
};
void PrintTo(const KeyRow &row, std::ostream *os) { *os << row.name; }

class PublicKeyTest : public ::testing::TestWithParam<KeyRow>
{
};

TEST_P(PublicKeyTest, OnlyStrictBase64Of32Bytes)
{
    EXPECT_EQ(UpdatePolicy::isUsableEdDSAPublicKey(GetParam().key), GetParam().usable);
}

// Encodes to 44 characters. So do 31 and 33 bytes, which differ in their padding, so a check on
// the text's length alone would let both wrong sizes through.
const QString key32 = QString::fromLatin1(QByteArray(32, 'k').toBase64());

// The row with a line break holds the right 32 bytes, and a lenient decoder such as Qt's default
// would skip the break and accept it. It must fail, because only the strict form counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, PublicKeyTest,
    ::testing::Values(KeyRow{"Absent", std::nullopt, false}, KeyRow{"Empty", QString(), false},
                      KeyRow{"Placeholder", QStringLiteral("REPLACE_WITH_SUPublicEDKey"), false},
                      KeyRow{"ThirtyOneBytes", QString::fromLatin1(QByteArray(31, 'k').toBase64()), false},
                      KeyRow{"ThirtyThreeBytes", QString::fromLatin1(QByteArray(33, 'k').toBase64()), false},
                      KeyRow{"LineBreakInside", key32.left(20) + QStringLiteral("\n") + key32.mid(20), false},
                      KeyRow{"ThirtyTwoBytes", key32, true}),
    [](const auto &info) { return std::string(info.param.name); });

// MARK: Gentle reminder

struct ReminderRow {
    const char *name;
    std::function<void(GentleUpdateReminder &)> report;
    bool available;
};
void PrintTo(const ReminderRow &row, std::ostream *os) { *os << row.name; }

class GentleReminderTest : public ::testing::TestWithParam<ReminderRow>
{
};

// Runs the report from both starting states. A report that did nothing would end one of the two
// runs with the wrong availability, so each row proves that the state is set and not merely kept.
TEST_P(GentleReminderTest, EachReportSetsAvailability)
{
    for (const bool start : {false, true}) {
        GentleUpdateReminder reminder;
        if (start)
            reminder.willHandleShowingUpdate(false, false);
        ASSERT_EQ(reminder.isAvailable(), start);
        GetParam().report(reminder);
        EXPECT_EQ(reminder.isAvailable(), GetParam().available) << "starting " << start;
    }
}

// Of the four argument pairs for willHandleShowingUpdate, only false with false leaves a reminder:
// the update was withheld, and in the background. shouldHandleScheduledUpdate returns the focus it
// is given, and a reminder is available when that is false.
INSTANTIATE_TEST_SUITE_P(
    Rows, GentleReminderTest,
    ::testing::Values(
        ReminderRow{"ScheduledWithoutFocus", [](auto &r) { EXPECT_FALSE(r.shouldHandleScheduledUpdate(false)); }, true},
        ReminderRow{"ScheduledWithFocus", [](auto &r) { EXPECT_TRUE(r.shouldHandleScheduledUpdate(true)); }, false},
        ReminderRow{"WithheldInBackground", [](auto &r) { r.willHandleShowingUpdate(false, false); }, true},
        ReminderRow{"ShownInBackground", [](auto &r) { r.willHandleShowingUpdate(true, false); }, false},
        ReminderRow{"WithheldFromThePerson", [](auto &r) { r.willHandleShowingUpdate(false, true); }, false},
        ReminderRow{"ShownToThePerson", [](auto &r) { r.willHandleShowingUpdate(true, true); }, false},
        ReminderRow{"Attention", [](auto &r) { r.didReceiveUserAttention(); }, false},
        ReminderRow{"SessionEnds", [](auto &r) { r.willFinishUpdateSession(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GentleReminderTest, RepeatedReportsNotifyOnceButCallOnChangedEachTime)
{
    GentleUpdateReminder reminder;
    int notified = 0;
    int changed = 0;
    // Observing doesn't report the current value at once: the single notification expected below
    // is the change from false to true.
    const core::Subscription subscription = reminder.available().observe([&](bool) { ++notified; });
    reminder.onChanged = [&] { ++changed; };
    reminder.willHandleShowingUpdate(false, false);
    // Availability is already true, so observers hear nothing, but onChanged still runs.
    reminder.willHandleShowingUpdate(false, false);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(changed, 2);
    int shown = 0;
    reminder.showUpdate = [&] { ++shown; };
    reminder.openUpdate();
    EXPECT_EQ(shown, 1);
}

// MARK: Test channel arming

struct ArmingRow {
    const char *name;
    QVariantMap keys;
    UpdaterInstallTestControl::ArmingState state;
};
void PrintTo(const ArmingRow &row, std::ostream *os) { *os << row.name; }

class ArmingTest : public ::testing::TestWithParam<ArmingRow>
{
};

TEST_P(ArmingTest, ReadsTheKeysAtNow)
{
    platform::MemoryDefaultsStore defaults;
    for (auto it = GetParam().keys.begin(); it != GetParam().keys.end(); ++it)
        defaults.setValue(it.key(), it.value());
    EXPECT_EQ(UpdaterInstallTestControl::armingState(defaults, 10000), GetParam().state);
}

namespace tc = UpdaterInstallTestControl;
const QString loopback = QStringLiteral("http://LOCALHOST:8080/feed/appcast.xml");

// Now is 10000. With the control key missing or false the state is Disarmed; once it is true, each
// fault tried here gives Stale. An arming time of 8199 is 1801 seconds old and too old, while 9000
// is accepted; 10001 is one second ahead and refused too. A feed and the shipping feed exclude
// each other, but one of them is needed.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArmingTest,
    ::testing::Values(
        ArmingRow{"NoKeys", {}, tc::Disarmed{}},
        ArmingRow{"ControlFalse", {{tc::defaultsKey, false}, {tc::armedAtKey, 9000.0}}, tc::Disarmed{}},
        ArmingRow{"LoopbackFeed",
                  {{tc::defaultsKey, true}, {tc::armedAtKey, 9000.0}, {tc::feedDefaultsKey, loopback}},
                  tc::Armed{QUrl(loopback)}},
        ArmingRow{"ShippingFeed",
                  {{tc::defaultsKey, true}, {tc::armedAtKey, 9000.0}, {tc::shippingFeedKey, true}},
                  tc::ArmedWithShippingFeed{}},
        ArmingRow{"ShippingAndAFeed",
                  {{tc::defaultsKey, true}, {tc::armedAtKey, 9000.0}, {tc::shippingFeedKey, true},
                   {tc::feedDefaultsKey, QStringLiteral("x")}},
                  tc::Stale{}},
        ArmingRow{"ArmedTooLongAgo",
                  {{tc::defaultsKey, true}, {tc::armedAtKey, 10000.0 - 1801}, {tc::feedDefaultsKey, loopback}},
                  tc::Stale{}},
        ArmingRow{"ArmedInTheFuture",
                  {{tc::defaultsKey, true}, {tc::armedAtKey, 10001.0}, {tc::feedDefaultsKey, loopback}},
                  tc::Stale{}},
        ArmingRow{"NoFeed", {{tc::defaultsKey, true}, {tc::armedAtKey, 9000.0}}, tc::Stale{}},
        ArmingRow{"RemoteFeed",
                  {{tc::defaultsKey, true}, {tc::armedAtKey, 9000.0},
                   {tc::feedDefaultsKey, QStringLiteral("https://192.168.1.2/appcast.xml")}},
                  tc::Stale{}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UpdaterInstallTestControlTest, AcceptsOnlyLoopbackHttpFeedsWithoutCredentials)
{
    EXPECT_TRUE(tc::acceptableFeedURL(QStringLiteral("HTTP://LocalHost:9/x?y")));
    EXPECT_TRUE(tc::acceptableFeedURL(QStringLiteral("https://127.0.0.1/appcast.xml")));
    EXPECT_FALSE(tc::acceptableFeedURL(QStringLiteral("http://user@127.0.0.1/appcast.xml")));
    // A password with an empty user name must be caught as well, so testing the user name alone is
    // not enough.
    EXPECT_FALSE(tc::acceptableFeedURL(QStringLiteral("http://:secret@127.0.0.1/appcast.xml")));
    EXPECT_FALSE(tc::acceptableFeedURL(QStringLiteral("ftp://127.0.0.1/appcast.xml")));
    // This address is in the loopback block too, but the host has to match an accepted name, not
    // fall in a range.
    EXPECT_FALSE(tc::acceptableFeedURL(QStringLiteral("http://127.0.0.2/appcast.xml")));
    // A prefix test on the host would let this one through.
    EXPECT_FALSE(tc::acceptableFeedURL(QStringLiteral("http://localhost.example.com/appcast.xml")));

    EXPECT_EQ(tc::parse(QMap<QString, QString>{{"cmd", "check"}}), tc::Command::Check);
    EXPECT_EQ(tc::parse(std::nullopt), std::nullopt);
    EXPECT_EQ(tc::parse(QMap<QString, QString>{{"cmd", "install"}}), std::nullopt);
    EXPECT_EQ(tc::parse(QMap<QString, QString>{}), std::nullopt);

    const QByteArray json = tc::outcomeJSON(tc::State::ReadyToRelaunch, QStringLiteral("d"), QStringLiteral("0.26"), 12.5);
    // Compared byte for byte, which works because QJsonObject keeps its keys sorted and 12.5 has
    // an exact binary form.
    EXPECT_EQ(json, QByteArray(R"({"detail":"d","foundVersion":"0.26","state":"readyToRelaunch","timestamp":12.5})"));

    platform::MemoryDefaultsStore defaults;
    defaults.setValue(tc::defaultsKey, true);
    defaults.setValue(tc::feedDefaultsKey, loopback);
    // Disarming must leave keys that are not its own, so this one has to survive.
    defaults.setValue(QStringLiteral("other"), true);
    tc::disarm(defaults);
    EXPECT_EQ(defaults.keys(), QStringList{QStringLiteral("other")});
}

// MARK: Engine pieces without a network

TEST(UpdateVersionTest, ComparesSegmentBySegment)
{
    EXPECT_GT(UpdateVersion::compare(QStringLiteral("26"), QStringLiteral("25")), 0);
    // As text, 100 would sort before 99; segments are compared as numbers.
    EXPECT_GT(UpdateVersion::compare(QStringLiteral("100"), QStringLiteral("99")), 0);
    // A missing segment counts as zero.
    EXPECT_EQ(UpdateVersion::compare(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
    EXPECT_LT(UpdateVersion::compare(QStringLiteral("1.2.9"), QStringLiteral("1.2.10")), 0);
    // Twenty nines don't fit in a 64-bit integer, so a plain conversion would overflow or fail
    // here.
    EXPECT_GT(UpdateVersion::compare(QStringLiteral("99999999999999999999"), QStringLiteral("9")), 0);
    EXPECT_LT(UpdateVersion::compare(QStringLiteral("1.0b"), QStringLiteral("1.0c")), 0);
}

TEST(AppcastTest, PicksTheNewestCompleteItemAndRefusesDocumentTypes)
{
    // The unsigned item has the highest version, so failing to drop it would show. The newest
    // signed item, 27, is neither first nor last, so position can't stand in for comparison. The
    // last item gives its version as a child element instead of an attribute, and both forms must
    // be read.
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:update="https://ferrick.app/xml-namespaces/update"><channel>
<item><title>Old</title><enclosure url="https://x/a" length="5" update:version="20" update:edSignature="s"/></item>
<item><title>New</title><description>&lt;b&gt;Bold&lt;/b&gt; notes</description>
  <enclosure url="https://x/b" length="7" update:version="27" update:shortVersionString="0.27" update:edSignature="t"/></item>
<item><title>Unsigned</title><enclosure url="https://x/c" length="7" update:version="99"/></item>
<item><title>Newer</title><update:version>26</update:version><enclosure url="https://x/d" length="9" update:edSignature="u"/></item>
</channel></rss>)";
    const Appcast::ParseResult parsed = Appcast::parse(feed);
    ASSERT_TRUE(parsed.error.isEmpty());
    ASSERT_EQ(parsed.items.size(), 3);
    const std::optional<AppcastItem> best = Appcast::bestUpdate(parsed.items, QStringLiteral("25"));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->title, QStringLiteral("New"));
    EXPECT_EQ(best->displayVersion, QStringLiteral("0.27"));
    // Takes two steps: the XML reader turns the escaped text into markup, then the tags are
    // removed.
    EXPECT_EQ(best->releaseNotes, QStringLiteral("Bold notes"));
    EXPECT_EQ(best->length, 7);
    // An item equal to the installed version is not an update; it has to be newer.
    EXPECT_FALSE(Appcast::bestUpdate(parsed.items, QStringLiteral("27")));

    const QByteArray entities = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaa">]><rss><channel></channel></rss>)";
    EXPECT_FALSE(Appcast::parse(entities).error.isEmpty());
    EXPECT_FALSE(Appcast::parse("not xml").error.isEmpty());
}

struct LinkRow {
    const char *name;
    const char *entry;
    // Resolved from the folder that holds the link, not from the archive's root.
    const char *target;
    bool contained;
};
void PrintTo(const LinkRow &row, std::ostream *os) { *os << row.name; }

class ContainedLinkTest : public ::testing::TestWithParam<LinkRow>
{
};

TEST_P(ContainedLinkTest, StaysInsideTheFolder)
{
    EXPECT_EQ(UpdateArchive::isContainedLink(QString::fromUtf8(GetParam().entry), QString::fromUtf8(GetParam().target)),
              GetParam().contained);
}

// From A.app/Contents/lib, ../MacOS/y gives A.app/Contents/MacOS/y, which is inside. From
// A.app/Contents, .. gives A.app itself, still allowed, but ../.. leaves it. On paper here/..
// comes back to A.app/Contents, yet it is refused: here may itself be a link, and .. would then
// climb from wherever it points.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContainedLinkTest,
    ::testing::Values(LinkRow{"Sibling", "A.app/lib/libx.so", "libx.so.6", true},
                      LinkRow{"UpAndDown", "A.app/Contents/lib/x", "../MacOS/y", true},
                      LinkRow{"ToTheApplicationFolder", "A.app/Contents/x", "..", true},
                      LinkRow{"OutOfTheApplicationFolder", "A.app/Contents/x", "../..", false},
                      LinkRow{"Absolute", "A.app/x", "/etc/passwd", false},
                      LinkRow{"ClimbAfterAName", "A.app/x", "sub/../../..", false},
                      LinkRow{"ClimbThroughAnotherLink", "A.app/Contents/x", "here/..", false},
                      LinkRow{"Empty", "A.app/x", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::update
