// Knocks on the casing reach the running Ondrel through a fake accelerometer:
// a device tree whose buffer is a named pipe the case fills with stamped
// readings, as the kernel's IIO buffer hands them out. Two knocks open the hub
// panel; two more shut it. Like a click on the notch, the knock opens on the
// shelf after the shelf changed.
#include "PrivateDesktopTest.h"

#include "ChassisRecordings.h"
#include "FakeIioTree.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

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

class OndrelKnock : public PrivateDesktopTest
{
protected:
    void TearDown() override
    {
        if (m_writer >= 0)
            ::close(m_writer);
        PrivateDesktopTest::TearDown();
    }

    /// Starts Ondrel with knocks on, over a fake accelerometer, and opens the
    /// accelerometer's node for writing once Ondrel reads it.
    void startKnockable()
    {
        // A reader that goes away must fail the write, not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        m_tree = std::make_unique<chassistap::testsupport::FakeIioTree>(desktop().rootPath() + QStringLiteral("/accelerometer"));
        ASSERT_TRUE(m_tree->addBufferedAccelerometer(device));
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.chassistap.isEnabled"), QStringLiteral("-bool"), QStringLiteral("true")));
        OndrelProcess &ondrel =
            startOndrel({{QStringLiteral("--gate-no-banner")},
                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                          {QStringLiteral("ONDREL_TEST_ACCELEROMETER_ROOT"), m_tree->root()}}});
        ASSERT_TRUE(ondrel.isStarted());
        m_pid = ondrel.pid();
        const pid_t pid = m_pid;
        ASSERT_TRUE(windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline))
            << windows().describeAll().toStdString();
        // Ondrel has the device's node open before it switches the buffer on; a
        // writer can open the pipe only while a reader has it.
        ASSERT_TRUE(windows().waitUntil([&] { return m_tree->read(device, QStringLiteral("buffer/enable")) == "1"; }, deadline))
            << "Ondrel never switched the accelerometer's buffer on";
        m_writer = ::open(QFile::encodeName(m_tree->node(device)).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_writer, 0) << "Ondrel does not read the accelerometer's node";
        ASSERT_EQ(::fcntl(m_writer, F_SETFL, 0), 0);
    }

    /// Each burst holds twenty seconds of readings, stamped from where the last
    /// ended (or now): Ondrel takes them as fast as it reads, so its silence
    /// check, which compares the stamps with its clock, stays quiet meanwhile.
    bool knockTwice()
    {
        const chassistap::testsupport::ChassisRecording burst =
            chassistap::testsupport::ChassisRecording(20, std::max(m_next, monotonicNow())).knock(1.0, 0.15).knock(1.2, 0.15);
        m_next = burst.samples().back().t + 1.0 / chassistap::testsupport::ChassisRecording::rate;
        return writeAll(m_writer, chassistap::testsupport::FakeIioTree::scans(burst.samples()));
    }

    bool panelShows(const WindowInfo &w) const { return w.pid == m_pid && w.isViewable && w.geometry.height() > 200; }

    std::unique_ptr<chassistap::testsupport::FakeIioTree> m_tree;
    pid_t m_pid = 0;
    int m_writer = -1;
    double m_next = 0;
};

TEST_F(OndrelKnock, ADoubleKnockOpensTheHubAndAnotherShutsIt)
{
    ASSERT_NO_FATAL_FAILURE(startKnockable());
    const auto shows = [this](const WindowInfo &w) { return panelShows(w); };
    ASSERT_TRUE(knockTwice());
    EXPECT_TRUE(windows().waitForWindow(shows, deadline)) << "two knocks did not open the hub";
    saveScreenshot(QStringLiteral("opened-by-knocks"));

    ASSERT_TRUE(knockTwice());
    EXPECT_TRUE(windows().waitForNoWindow(shows, deadline)) << "two more knocks did not shut the hub";
}

// As a click on the notch: after the shelf changed the knock opens the hub on
// the shelf; the next time it opens on the tab last chosen.
TEST_F(OndrelKnock, TheKnockOpensOnTheShelfAfterItChangedAndOnTheLastChosenTabAfterThat)
{
    QFile::remove(snapshotPath(QStringLiteral("shelf")));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestShelfControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_NO_FATAL_FAILURE(startKnockable());
    const auto shelfWhen = [this](const std::function<bool(const QJsonObject &)> &matches) {
        return waitForJsonObject(snapshotPath(QStringLiteral("shelf")), matches, deadline);
    };
    const auto first = shelfWhen([](const QJsonObject &s) { return s.contains(QStringLiteral("selectedTab")); });
    ASSERT_TRUE(first);
    const QString chosenBefore = first->value(QStringLiteral("selectedTab")).toString();
    ASSERT_NE(chosenBefore, QStringLiteral("Shelf"));

    // A file joins the shelf while the hub is shut.
    const QString file = desktop().rootPath() + QStringLiteral("/minutes.txt");
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly) && made.write("minutes") == 7);
    made.close();
    ASSERT_TRUE(sendTestCommand(QStringLiteral("shelf"), {{QStringLiteral("cmd"), QStringLiteral("drop")},
                                                           {QStringLiteral("path"), file}}));
    ASSERT_TRUE(shelfWhen([](const QJsonObject &s) {
        return s.value(QStringLiteral("itemCount")).toInt() == 1 && !s.value(QStringLiteral("panelOpen")).toBool();
    }));

    ASSERT_TRUE(knockTwice());
    const auto onShelf = shelfWhen([](const QJsonObject &s) { return s.value(QStringLiteral("panelOpen")).toBool(); });
    ASSERT_TRUE(onShelf);
    EXPECT_EQ(onShelf->value(QStringLiteral("selectedTab")).toString(), QStringLiteral("Shelf"));
    saveScreenshot(QStringLiteral("knocked-open-on-the-shelf"));

    ASSERT_TRUE(knockTwice());
    ASSERT_TRUE(shelfWhen([](const QJsonObject &s) { return !s.value(QStringLiteral("panelOpen")).toBool(); }));
    ASSERT_TRUE(knockTwice());
    const auto again = shelfWhen([](const QJsonObject &s) { return s.value(QStringLiteral("panelOpen")).toBool(); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(QStringLiteral("selectedTab")).toString(), chosenBefore);
    saveScreenshot(QStringLiteral("knocked-open-again"));
}

} // namespace

} // namespace ferrick::e2e
