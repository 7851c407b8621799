/*
 * Checks which permission kinds are reported as available, given a made-up environment and a
 * temporary directory tree in place of the real system. Each test arranges files and variables
 * first and then builds a probe object from them. The display query is a callback that counts its
 * calls, so the tests can also tell whether the display was asked at all.
 */
#include "FerrickPermissions/LiveCapabilityProbes.h"

#include "Platform/x11/X11DisplayProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace ferrick::permissions;
using ferrick::platform::X11DisplayCapabilities;
using K = PermissionKind;

namespace {

class LiveCapabilityProbesTest : public ::testing::Test
{
protected:
    // Builds a new object on each call, so nothing remembered by an earlier one affects the next
    // answer. Changes to places must come before the call. The callback refers to the fixture, so
    // a probe object must not outlive it.
    LiveCapabilityProbes probes(X11DisplayCapabilities display = {})
    {
        return LiveCapabilityProbes(places, [this, display] {
            ++displayProbes;
            return display;
        });
    }
    // The file stays empty, and missing parent folders are created. A failed ASSERT here returns
    // from this helper only; the test itself goes on.
    void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    // Uses dir, so it has to be declared after it. DISPLAY and XDG_RUNTIME_DIR are left out; tests
    // that need them add them.
    LiveCapabilityProbes::Places places{{{"HOME", dir.filePath("home")}, {"XDG_DATA_DIRS", dir.filePath("share")}},
                                        dir.filePath("snd")};
    int displayProbes = 0;
};

TEST_F(LiveCapabilityProbesTest, InputKindsNeedTheInputExtensionsScreenRecordingOnlyTheDisplay)
{
    places.environment["DISPLAY"] = ":5";
    // Differs from the full set below in the last flag alone, which is enough to rule out both
    // input kinds.
    const auto partial = probes({true, true, false});
    EXPECT_FALSE(partial.isAvailable(K::Accessibility));
    EXPECT_FALSE(partial.isAvailable(K::InputMonitoring));
    EXPECT_TRUE(partial.isAvailable(K::ScreenRecording));
    EXPECT_EQ(displayProbes, 1); // asked once, then remembered

    const auto full = probes({true, true, true});
    EXPECT_TRUE(full.isAvailable(K::Accessibility));
    EXPECT_TRUE(full.isAvailable(K::InputMonitoring));
}

TEST_F(LiveCapabilityProbesTest, WithoutADisplayNothingIsAsked)
{
    // The callback would report everything as present, so the refusals can only come from the
    // missing DISPLAY.
    const auto none = probes({true, true, true});
    EXPECT_FALSE(none.isAvailable(K::Accessibility));
    EXPECT_FALSE(none.isAvailable(K::ScreenRecording));
    EXPECT_EQ(displayProbes, 0);
}

TEST_F(LiveCapabilityProbesTest, ACaptureSourceIsASoundServerOrAnAlsaCaptureDevice)
{
    EXPECT_FALSE(probes().isAvailable(K::Microphone));
    // ALSA names end in p for playback and c for capture. These are plain files, so it is the name
    // that decides here.
    touch(dir.filePath("snd/pcmC0D0p")); // playback only
    EXPECT_FALSE(probes().isAvailable(K::Microphone));
    touch(dir.filePath("snd/pcmC0D0c"));
    EXPECT_TRUE(probes().isAvailable(K::Microphone));
}

TEST_F(LiveCapabilityProbesTest, TheSoundServerSocketMustBeASocket)
{
    places.environment["XDG_RUNTIME_DIR"] = dir.filePath("run");
    touch(dir.filePath("run/pulse/native")); // a plain file is no server
    EXPECT_FALSE(probes().isAvailable(K::Microphone));
    // bind() creates the socket file itself and fails if the name is taken, so the plain file goes
    // first. Its folder stays.
    QFile::remove(dir.filePath("run/pulse/native"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.filePath("run/pulse/native"));
    // Strictly less leaves room for the terminating zero, which the zeroed address already
    // supplies.
    ASSERT_LT(socketPath.size(), qsizetype(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // listen() was never called, so a bound socket file is enough to count as a sound server; no
    // connection is needed.
    EXPECT_TRUE(probes().isAvailable(K::Microphone));
    ::close(fd);
}

TEST_F(LiveCapabilityProbesTest, ACalendarStoreIsAnInstalledCalendarService)
{
    EXPECT_FALSE(probes().isAvailable(K::Calendar));
    // An empty file is enough: the service is recognised by its name under a directory from
    // XDG_DATA_DIRS.
    touch(dir.filePath("share/dbus-1/services/org.gnome.evolution.dataserver.Calendar8.service"));
    EXPECT_TRUE(probes().isAvailable(K::Calendar));
}

} // namespace
