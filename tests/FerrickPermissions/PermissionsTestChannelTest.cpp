/*
 * Checks the channel through which a test run controls permissions. A kinds string and a time are
 * parsed into an arming, surfaces and requests become events in a JSON file, and a checker and a
 * requester answer in place of the live ones. The recorder is the shared piece: the requester
 * reports to it, and the tests read it in memory or from disk. Disk reads first wait for
 * background writes, and delays run on a manual queue that the test advances itself.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickPermissions/ForcedPermissionChecker.h"
#include "FerrickPermissions/PermissionEventRecorder.h"
#include "FerrickPermissions/PermissionsTestControl.h"
#include "FerrickPermissions/RecordingPermissionRequester.h"

#include "PermissionTestDoubles.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::permissions;
using namespace ferrick::permissions::testsupport;
using K = PermissionKind;

namespace {

// A fixed present, so the rows below are exact offsets from it and do not depend on the real
// clock.
constexpr double now = 1'800'000'000;

struct ArmingRow {
    const char *name;
    std::optional<QString> kinds;
    std::optional<double> armedAt;
    std::set<K> forced; ///< empty: no arming
};
void PrintTo(const ArmingRow &row, std::ostream *out) { *out << row.name; }

class PermissionsTestControlArming : public ::testing::TestWithParam<ArmingRow>
{
};

TEST_P(PermissionsTestControlArming, Arms)
{
    // The true passed here is expected back as seenPrePrompt; the table does not vary it.
    const auto arming = PermissionsTestControl::arming(GetParam().kinds, true, GetParam().armedAt, now);
    if (GetParam().forced.empty()) {
        EXPECT_FALSE(arming);
    } else {
        // ASSERT rather than EXPECT, because the next lines dereference the optional.
        ASSERT_TRUE(arming);
        EXPECT_EQ(arming->forced, GetParam().forced);
        EXPECT_TRUE(arming->seenPrePrompt);
    }
}

const std::set<K> everyKind{K::Accessibility, K::ScreenRecording, K::InputMonitoring,
                            K::Microphone,    K::Calendar,        K::AudioCapture};

// Both time limits are inclusive: an arming 1800 s old still counts and one of 1801 s does not; 60
// s ahead counts and 61 s does not. The kinds string is split at commas and trimmed, and unknown
// or empty entries are dropped, so the junk list still leaves microphone and calendar. When
// nothing is left there is no arming, and "All" fails because the match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionsTestControlArming,
    ::testing::Values(ArmingRow{"AllAtTheExpiry", "all", now - 1800, everyKind},
                      ArmingRow{"PastTheExpiry", "all", now - 1801, {}},
                      ArmingRow{"SixtySecondsAhead", "all", now + 60, everyKind},
                      ArmingRow{"SixtyOneSecondsAhead", "all", now + 61, {}},
                      ArmingRow{"ListWithSpacesAndJunk", " microphone ,,\tcalendar ,bogus", now,
                                {K::Microphone, K::Calendar}},
                      ArmingRow{"OnlyJunk", "bogus,nope", now, {}}, ArmingRow{"Empty", "", now, {}},
                      ArmingRow{"CapitalAll", "All", now, {}}, ArmingRow{"NoKinds", std::nullopt, now, {}},
                      ArmingRow{"NoTime", "all", std::nullopt, {}},
                      ArmingRow{"NaNTime", "all", std::numeric_limits<double>::quiet_NaN(), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PermissionsTestControl, ArmedLineListsSortedNames)
{
    // Built with microphone first, yet the line must name calendar first.
    const PermissionsTestControl::Arming arming{{K::Microphone, K::Calendar}, true};
    EXPECT_EQ(PermissionsTestControl::armedLine(arming),
              QStringLiteral(R"([gate] permissions channel armed for ["calendar", "microphone"] (pre-prompt seeded as already shown))"));
}

QJsonArray eventsOnDisk(const QString &path)
{
    // The event file is written in the background, so this waits up to 20 s before opening it;
    // otherwise the read could see an older state. Text that does not parse comes back as an empty
    // array.
    EXPECT_TRUE(ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object().value("events").toArray();
}

TEST(PermissionEventRecorder, RecordsChangesOfTheVisibleSurfaceOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.json");
    PermissionEventRecorder recorder(path);
    // The file exists, with an empty list, as soon as the recorder is constructed.
    EXPECT_TRUE(eventsOnDisk(path).isEmpty());

    // Seven calls give five events. The first nullopt is recorded because no surface came before
    // it; the second nullopt and the second pre-prompt repeat the last surface and are dropped.
    recorder.recordVisibleSurface(std::nullopt);
    recorder.recordVisibleSurface(std::nullopt);
    recorder.recordVisibleSurface(PermissionSurface::prePrompt(K::Microphone));
    recorder.recordVisibleSurface(PermissionSurface::prePrompt(K::Microphone));
    recorder.recordRequestFired(K::Microphone);
    recorder.recordVisibleSurface(PermissionSurface::deniedGuidance(K::Microphone));
    recorder.recordVisibleSurface(std::nullopt);

    EXPECT_EQ(recorder.events(),
              (QList<PermissionTestEvent>{PermissionTestEvent::surfaceHidden(),
                                          PermissionTestEvent::prePromptShown(K::Microphone),
                                          PermissionTestEvent::requestFired(K::Microphone),
                                          PermissionTestEvent::otherSurfaceShown("deniedGuidance", K::Microphone),
                                          PermissionTestEvent::surfaceHidden()}));
    const QJsonArray onDisk = eventsOnDisk(path);
    ASSERT_EQ(onDisk.size(), 5);
    // The entry at index 3 carries seq 3, matching its zero-based position.
    EXPECT_EQ(onDisk[3].toObject().value("seq").toInt(), 3);
    EXPECT_EQ(onDisk[3].toObject().value("event").toString(), "otherSurfaceShown");
    EXPECT_EQ(onDisk[3].toObject().value("surface").toString(), "deniedGuidance");
    EXPECT_EQ(onDisk[3].toObject().value("kind").toString(), "microphone");
    // A hidden surface has no kind, and the key is left out rather than written as null.
    EXPECT_FALSE(onDisk[0].toObject().contains("kind"));
}

TEST(PermissionEventRecorder, NeverWritesThroughASymbolicLink)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere");
    // The target starts out empty, so bytes found in it at the end would have come through the
    // link.
    QFile(target).open(QIODevice::WriteOnly);
    const QString path = dir.filePath("events.json");
    ASSERT_TRUE(QFile::link(target, path));
    PermissionEventRecorder recorder(path);
    recorder.recordRequestFired(K::Calendar);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().isEmpty());
}

TEST(ForcedPermissionChecker, ForcesOnlyTheArmedKinds)
{
    FakeChecker live;
    // The live checker grants both kinds, so NotDetermined for the microphone can only come from
    // the forcing.
    live.states[K::Microphone] = PermissionState::Granted;
    live.states[K::Calendar] = PermissionState::Granted;
    const ForcedPermissionChecker checker(live, {K::Microphone});
    EXPECT_EQ(checker.state(K::Microphone), PermissionState::NotDetermined);
    EXPECT_EQ(checker.state(K::Calendar), PermissionState::Granted);
}

TEST(RecordingPermissionRequester, RecordsThenAnswersAfterTheDelay)
{
    QTemporaryDir dir;
    PermissionEventRecorder recorder(dir.filePath("events.json"));
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue(clock);
    RecordingPermissionRequester requester(recorder, PermissionState::Granted, 0.4, queue);
    std::optional<PermissionState> answer;
    requester.request(K::Microphone, [&](PermissionState state) { answer = state; });
    // The event is recorded inside request() itself, before the queue has moved and before there
    // is an answer.
    EXPECT_EQ(recorder.events(), QList<PermissionTestEvent>{PermissionTestEvent::requestFired(K::Microphone)});
    queue.advance(0.39);
    EXPECT_FALSE(answer);
    // 0.39 + 0.01 reaches the 0.4 s delay, and the configured state is delivered.
    queue.advance(0.01);
    EXPECT_EQ(answer, PermissionState::Granted);
}

} // namespace
