// Knocks on the casing reach the running Ondrel through a fake accelerometer:
// a device tree whose buffer is a named pipe the case fills with stamped
// readings, as the kernel's IIO buffer hands them out. Two knocks open the hub
// panel; two more shut it.
#include "PrivateDesktopTest.h"

#include "ChassisRecordings.h"
#include "FakeIioTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QString device = QStringLiteral("iio:device0");

double monotonicNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/// Writes all of `bytes` to `fd`; false when the reader went away.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

using OndrelKnock = PrivateDesktopTest;

TEST_F(OndrelKnock, ADoubleKnockOpensTheHubAndAnotherShutsIt)
{
    // A reader that goes away must fail the write, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    chassistap::testsupport::FakeIioTree tree(desktop().rootPath() + QStringLiteral("/accelerometer"));
    ASSERT_TRUE(tree.addBufferedAccelerometer(device));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.chassistap.isEnabled"), QStringLiteral("-bool"), QStringLiteral("true")));
    OndrelProcess &ondrel =
        startOndrel({{QStringLiteral("--gate-no-banner")},
                     {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                      {QStringLiteral("ONDREL_TEST_ACCELEROMETER_ROOT"), tree.root()}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline))
        << windows().describeAll().toStdString();
    const auto panelShows = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.geometry.height() > 200;
    };

    // Ondrel has the device's node open before it switches the buffer on; a
    // writer can open the pipe only while a reader has it.
    ASSERT_TRUE(windows().waitUntil([&] { return tree.read(device, QStringLiteral("buffer/enable")) == "1"; }, deadline))
        << "Ondrel never switched the accelerometer's buffer on";
    const int writer = ::open(QFile::encodeName(tree.node(device)).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << "Ondrel does not read the accelerometer's node";
    ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);

    // Each burst holds twenty seconds of readings, stamped from where the last
    // ended (or now): Ondrel takes them as fast as it reads, so its silence
    // check, which compares the stamps with its clock, stays quiet meanwhile.
    double next = monotonicNow();
    const auto knockTwice = [&] {
        const chassistap::testsupport::ChassisRecording burst =
            chassistap::testsupport::ChassisRecording(20, std::max(next, monotonicNow())).knock(1.0, 0.15).knock(1.2, 0.15);
        next = burst.samples().back().t + 1.0 / chassistap::testsupport::ChassisRecording::rate;
        return writeAll(writer, chassistap::testsupport::FakeIioTree::scans(burst.samples()));
    };
    ASSERT_TRUE(knockTwice());
    EXPECT_TRUE(windows().waitForWindow(panelShows, deadline)) << "two knocks did not open the hub";
    saveScreenshot(QStringLiteral("opened-by-knocks"));

    ASSERT_TRUE(knockTwice());
    EXPECT_TRUE(windows().waitForNoWindow(panelShows, deadline)) << "two more knocks did not shut the hub";
    ::close(writer);
}

} // namespace

} // namespace ferrick::e2e
