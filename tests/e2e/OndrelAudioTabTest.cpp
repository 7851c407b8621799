// The Audio tab and the headset-microphone offer in the real Ondrel on a
// private desktop and a private sound server: the tab lists the outputs and
// the playing programs, its rows set a program's volume, mute, output and
// second output on the server, a click on an output makes it the default;
// a Bluetooth headset's microphone taking over the default input is offered
// back by notification (or by the notch's glance without a notification
// server) while the Audio module is on, and a change made while it was off
// is not offered once it is back on; without a sound server the tab says so
// and the hub stays usable.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PlayerFixtures.h"
#include "PrivateDesktopTest.h"
#include "PrivatePulseServer.h"
#include "SettingsPageDriver.h"
#include "WhisperTestModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace ferrick::e2e {

namespace {

using namespace std::chrono_literals;
constexpr auto deadline = 30s;
const QString offerText =
    QStringLiteral("Headset mic is now the input for all apps. Switch back to Built-in Microphone?");
const QString switchBack = QStringLiteral("app.ferrick.headset-input.switch-back");

QPoint centre(const QJsonObject &place)
{
    return {place.value("x").toInt() + place.value("width").toInt() / 2,
            place.value("y").toInt() + place.value("height").toInt() / 2};
}

class OndrelAudioTab : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.notificationServer = m_withNotificationServer;
        return options;
    }

    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ONDREL_REQUIRE_PULSE(m_pulse);
        // Only the two outputs of the case: the server's own "spk" (and the microphone on its monitor) go.
        const int own = m_pulse.moduleIndex(QStringLiteral("sink_name=spk"));
        ASSERT_GE(own, 0);
        ASSERT_TRUE(pactlOk({QStringLiteral("unload-module"), QString::number(own)}));
        ASSERT_TRUE(pactlOk({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
        ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), QStringLiteral("builtin")}));
        m_tone = desktop().rootPath() + QStringLiteral("/tone.raw");
        ASSERT_TRUE(writeTone(m_tone, 120));
        QFile::remove(snapshotPath(QStringLiteral("mixer")));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestMixerControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    }

    void TearDown() override
    {
        m_radio.reset();
        m_player.reset();
        PrivateDesktopTest::TearDown();
    }

    bool pactlOk(const QStringList &args)
    {
        bool ok = false;
        m_pulse.pactl(args, &ok);
        return ok;
    }

    std::unique_ptr<SpawnedProgram> startFixture(const QString &name)
    {
        return startTonePlayer(desktop(), name, m_tone, m_pulse.server());
    }

    void startFixtures()
    {
        m_radio = startFixture(QStringLiteral("Fixture Radio"));
        m_player = startFixture(QStringLiteral("Fixture Player"));
        ASSERT_TRUE(m_radio && m_player);
        ASSERT_TRUE(waitUntil([&] { return !streamBlock(m_radio->pid()).isEmpty() && !streamBlock(m_player->pid()).isEmpty(); }));
    }

    void startOndrelAndWait()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("PULSE_SERVER"), m_pulse.server()},
                                              {QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        ASSERT_TRUE(ondrel.isStarted());
        m_ondrel = &ondrel;
        ASSERT_TRUE(waitUntil([this] { return QFile::exists(snapshotPath(QStringLiteral("mixer"))); }))
            << "the mixer test channel did not arm";
        ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    }

    /// Starts Ondrel and waits until its headset watcher has read the input
    /// in force (the built-in microphone): a change before that is no change
    /// to it.
    void startOndrelAndWaitForWatcher()
    {
        ASSERT_NO_FATAL_FAILURE(startOndrelAndWait());
        ASSERT_TRUE(waitUntil([&] { return tab().value("headsetPrevious").toString() == QStringLiteral("builtin"); }))
            << QJsonDocument(tab()).toJson().toStdString();
    }

    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds within = deadline)
    {
        return windows().waitUntil(condition, within);
    }

    bool sendCommand(const QString &cmd) { return sendCommand(QStringLiteral("app.ferrick.test.mixer.command"), cmd); }

    /// A command to one of Ondrel's test channels, by its notification name.
    bool sendCommand(const QString &channel, const QString &cmd)
    {
        return runOnDesktop(QStringLiteral("dbus-send"),
                            {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                             QStringLiteral("/app/ferrick/DistributedNotifications"),
                             QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                             QStringLiteral("string:") + channel, QStringLiteral("dict:string:string:cmd,") + cmd});
    }

    QString sttStatus()
    {
        return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString();
    }

    double snapshotTime()
    {
        return readSnapshot(QStringLiteral("mixer")).value("timestamp").toDouble();
    }

    /// Makes `source` the default input and returns once the change has
    /// reached Ondrel's main loop: the mixer's snapshot, written from that
    /// loop, has been written again for more than a second since.
    void setDefaultSourceAndWaitForOndrel(const QString &source)
    {
        ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), source}));
        const double changedAt = snapshotTime();
        ASSERT_TRUE(waitUntil([&] { return snapshotTime() > changedAt + 1; }));
    }
    void switchToHeadsetAndWaitForOndrel() { setDefaultSourceAndWaitForOndrel(QStringLiteral("headset")); }
    /// Makes `source` the default input and returns once the running headset
    /// watcher has taken it as the input in force (two changes in a row would
    /// otherwise reach it as one).
    void setDefaultSourceAndWaitForWatcher(const QString &source)
    {
        ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), source}));
        ASSERT_TRUE(waitUntil([&] { return tab().value("headsetPrevious").toString() == source; }))
            << QJsonDocument(tab()).toJson().toStdString();
    }

    QList<QJsonObject> offers()
    {
        QList<QJsonObject> found;
        for (const QJsonObject &c : desktop().notificationCalls())
            if (c.value("summary").toString() == offerText)
                found.append(c);
        return found;
    }

    /// Clicks the Audio module's switch on the settings page's Modules
    /// section (where a screen reader finds it: the shown control of that
    /// name a person can press, in the page's right half) and waits until the headset watcher
    /// runs (`on`) or has stopped.
    void clickAudioSwitch(AccessibleTree &tree, const QRect &page, bool on)
    {
        std::optional<QRect> place;
        ASSERT_TRUE(waitUntil([&] {
            place.reset();
            tree.find(QStringLiteral("Audio"), [&](const AccessibleRef &ref) {
                const std::optional<QRect> at =
                    tree.name(ref) == u"Audio" && tree.isPressable(ref) ? tree.extents(ref) : std::nullopt;
                if (!at || at->isEmpty() || at->center().x() < page.center().x() || !page.contains(at->center()))
                    return false;
                place = at;
                return true;
            });
            return place.has_value();
        })) << "no Audio switch on the page";
        ASSERT_TRUE(input().clickAt(place->center()));
        ASSERT_TRUE(waitUntil([&] { return tab().value("headsetWatcher").toBool() == on; }))
            << "the watcher did not " << (on ? "start" : "stop");
    }

    void expectNoOffer() { EXPECT_TRUE(offers().isEmpty()); }

    QJsonObject tab()
    {
        return readSnapshot(QStringLiteral("mixer")).value("tab").toObject();
    }

    /// The tab as soon as the panel is open on it, `matches` holds and its
    /// rows stand still (the panel grows open with an animation). A panel
    /// that is not open (or was closed by the end of launching) is opened
    /// again through the test channel.
    std::optional<QJsonObject> waitForTab(const std::function<bool(const QJsonObject &)> &matches)
    {
        QJsonObject before;
        std::optional<QJsonObject> found;
        auto askedAt = std::chrono::steady_clock::now();
        waitUntil([&] {
            const QJsonObject now = tab();
            if (!now.value("panelOpen").toBool()) {
                if (std::chrono::steady_clock::now() - askedAt > 3s) {
                    sendCommand(QStringLiteral("showTab"));
                    askedAt = std::chrono::steady_clock::now();
                }
                return false;
            }
            const bool laidOut = now.value("devices").toArray().isEmpty()
                || now.value("devices").toArray().first().toObject().value("height").toInt() > 0;
            const bool still = now.value("devices") == before.value("devices") && now.value("apps") == before.value("apps");
            before = now;
            // The places are the panel's layout: they hold once its window is on screen at full size and stays so.
            const pid_t pid = m_ondrel->pid();
            std::optional<WindowInfo> panel;
            for (const WindowInfo &w : windows().windowsOf(pid))
                if (w.isViewable && w.geometry.height() > 200)
                    panel = w;
            const bool onScreen = panel && panel->geometry == m_panelGeometry;
            m_panelGeometry = panel ? panel->geometry : QRect();
            if (still && laidOut && onScreen && now.value("visible").toBool() && matches(now))
                found = now;
            return found.has_value();
        });
        if (!found)
            m_last = QString::fromUtf8(QJsonDocument(before).toJson());
        return found;
    }

    static QJsonObject app(const QJsonObject &shown, const QString &label)
    {
        for (const QJsonValue &row : shown.value("apps").toArray())
            if (row.toObject().value("label").toString() == label)
                return row.toObject();
        return {};
    }

    static QJsonObject device(const QJsonObject &shown, const QString &name)
    {
        for (const QJsonValue &row : shown.value("devices").toArray())
            if (row.toObject().value("name").toString() == name)
                return row.toObject();
        return {};
    }

    QString streamBlock(pid_t pid)
    {
        const QStringList blocks = m_pulse.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                       .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts);
        for (const QString &block : blocks)
            if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
                return block;
        return {};
    }

    /// The stream's volume in dB as pactl prints it for the first channel.
    std::optional<double> streamDecibels(pid_t pid)
    {
        const QString block = streamBlock(pid);
        const qsizetype volume = block.indexOf(QStringLiteral("\tVolume:"));
        if (volume < 0)
            return std::nullopt;
        const QString line = block.mid(volume, block.indexOf(u'\n', volume) - volume);
        const qsizetype db = line.indexOf(QStringLiteral(" dB"));
        const qsizetype slash = line.lastIndexOf(u'/', db);
        bool ok = false;
        const double value = line.mid(slash + 1, db - slash - 1).trimmed().toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }

    QString sinkIndex(const QString &name)
    {
        for (const QString &line : m_pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() > 1 && fields[1] == name)
                return fields[0];
        }
        return {};
    }

    QString info(const QString &field)
    {
        for (const QString &line : m_pulse.pactl({QStringLiteral("info")}).split(u'\n'))
            if (line.startsWith(field + u':'))
                return line.mid(field.size() + 1).trimmed();
        return {};
    }

    /// The tone's level on a sink's monitor, over a quarter of a second.
    double monitorLevel(const QString &sink) { return e2e::monitorLevel(m_pulse.clientEnvironment(), sink); }

    /// Opens the chip's menu and picks the item `downs` arrow presses down.
    void pick(const QJsonObject &chip, int downs)
    {
        ASSERT_TRUE(input().clickAt(centre(chip)));
        ASSERT_TRUE(windows().waitForPopupMenu(m_ondrel->pid(), deadline)) << windows().describeAll().toStdString();
        for (int i = 0; i < downs; ++i)
            ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    }

    /// Player's next run: it plays unmuted on the default output.
    void startPlayerAgainAndExpectItUntouched()
    {
        m_player = startFixture(QStringLiteral("Fixture Player"));
        ASSERT_TRUE(m_player);
        ASSERT_TRUE(waitUntil([&] { return !streamBlock(m_player->pid()).isEmpty(); }));
        EXPECT_TRUE(streamBlock(m_player->pid()).contains(QStringLiteral("Mute: no")));
        EXPECT_TRUE(streamBlock(m_player->pid()).contains(QStringLiteral("Sink: ") + sinkIndex(QStringLiteral("speakers"))));
    }

    bool m_withNotificationServer = true;
    QRect m_panelGeometry;
    testsupport::PrivatePulseServer m_pulse{
        {QStringLiteral("module-null-sink sink_name=speakers sink_properties='device.description=\"Speakers A\"'"),
         QStringLiteral("module-null-sink sink_name=hp sink_properties='device.description=\"Headphones B\"'"),
         QStringLiteral("module-stream-restore"),
         QStringLiteral("module-virtual-source source_name=builtin master=speakers.monitor "
                        "source_properties='device.form_factor=internal device.description=\"Built-in Microphone\"'"),
         QStringLiteral("module-virtual-source source_name=headset master=hp.monitor "
                        "source_properties='device.bus=bluetooth device.description=Headset'")}};
    QString m_tone;
    QString m_last;
    std::unique_ptr<SpawnedProgram> m_radio;
    std::unique_ptr<SpawnedProgram> m_player;
    OndrelProcess *m_ondrel = nullptr;
};


TEST_F(OndrelAudioTab, TheTabListsOutputsAndProgramsAndItsRowsSetTheServersStreams)
{
    startFixtures();
    startOndrelAndWait();
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    auto shown = waitForTab([](const QJsonObject &t) { return t.value("apps").toArray().size() == 2; });
    ASSERT_TRUE(shown) << m_last.toStdString();
    saveScreenshot(QStringLiteral("audio-tab"));
    ASSERT_EQ(shown->value("devices").toArray().size(), 2) << "no combine sink, no monitor";
    EXPECT_TRUE(device(*shown, QStringLiteral("Speakers A")).value("current").toBool());
    EXPECT_FALSE(device(*shown, QStringLiteral("Headphones B")).value("current").toBool());
    const QJsonObject radio = app(*shown, QStringLiteral("Fixture Radio"));
    const QJsonObject player = app(*shown, QStringLiteral("Fixture Player"));
    ASSERT_FALSE(radio.isEmpty());
    ASSERT_FALSE(player.isEmpty());

    // Radio's slider to a quarter: about -12 dB on its stream, Player untouched.
    const QJsonObject slider = radio.value("slider").toObject();
    ASSERT_TRUE(input().clickAt({slider.value("x").toInt() + 7 + (slider.value("width").toInt() - 14) / 4,
                                 slider.value("y").toInt() + slider.value("height").toInt() / 2}));
    EXPECT_TRUE(waitUntil([&] {
        const auto db = streamDecibels(m_radio->pid());
        return db && std::abs(*db + 12.04) < 1.0;
    })) << streamBlock(m_radio->pid()).toStdString();
    EXPECT_EQ(streamDecibels(m_player->pid()), 0.0);

    // Player's mute: muted on the server, its row dimmed.
    ASSERT_TRUE(input().clickAt(centre(player.value("mute").toObject())));
    EXPECT_TRUE(waitUntil([&] { return streamBlock(m_player->pid()).contains(QStringLiteral("Mute: yes")); }));
    EXPECT_TRUE(waitForTab([](const QJsonObject &t) { return app(t, QStringLiteral("Fixture Player")).value("muted").toBool(); }));
    saveScreenshot(QStringLiteral("player-muted"));

    // Radio to Headphones B: only that sink's monitor hears it (Player is muted).
    shown = waitForTab([](const QJsonObject &) { return true; });
    ASSERT_TRUE(shown);
    // The menus open on the current choice: System Default, then Speakers A, Headphones B.
    pick(app(*shown, QStringLiteral("Fixture Radio")).value("route").toObject(), 2);
    const QString headphonesSink = QStringLiteral("Sink: ") + sinkIndex(QStringLiteral("hp"));
    ASSERT_TRUE(waitUntil([&] { return streamBlock(m_radio->pid()).contains(headphonesSink); }))
        << streamBlock(m_radio->pid()).toStdString();
    EXPECT_GT(monitorLevel(QStringLiteral("hp")), 500);
    EXPECT_LT(monitorLevel(QStringLiteral("speakers")), 50);

    // Also on Speakers A: a combine sink carries it to both.
    shown = waitForTab([](const QJsonObject &) { return true; });
    ASSERT_TRUE(shown);
    pick(app(*shown, QStringLiteral("Fixture Radio")).value("secondary").toObject(), 1);
    ASSERT_TRUE(waitUntil([&] {
        return m_pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .contains(QStringLiteral("module-combine-sink"));
    }));
    EXPECT_TRUE(waitUntil([&] { return monitorLevel(QStringLiteral("hp")) > 500 && monitorLevel(QStringLiteral("speakers")) > 500; }));
    saveScreenshot(QStringLiteral("second-output"));

    // Off: the combine sink goes, the server still runs.
    shown = waitForTab([](const QJsonObject &) { return true; });
    ASSERT_TRUE(shown);
    pick(app(*shown, QStringLiteral("Fixture Radio")).value("secondary").toObject(), 1);
    EXPECT_TRUE(waitUntil([&] {
        return !m_pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
                    .contains(QStringLiteral("module-combine-sink"));
    }));
    EXPECT_FALSE(info(QStringLiteral("Server Name")).isEmpty());
    EXPECT_TRUE(m_ondrel->isRunning());

    // The muted Player quits: its row stays, dimmed; its next run plays unmuted on the default output.
    m_player.reset();
    EXPECT_TRUE(waitForTab([](const QJsonObject &t) {
        return app(t, QStringLiteral("Fixture Player")).value("lingering").toBool();
    })) << m_last.toStdString();
    saveScreenshot(QStringLiteral("player-quit"));
    ASSERT_NO_FATAL_FAILURE(startPlayerAgainAndExpectItUntouched());
}

// A drag on a slider goes on while another program starts sound: the row
// under the pointer is kept, so the slider still follows the pointer past its
// end (a row made anew would have lost the press, and the pointer, then over
// the route chip, would move nothing).
TEST_F(OndrelAudioTab, ASliderKeepsItsDragWhileAnotherProgramStartsSound)
{
    startFixtures();
    startOndrelAndWait();
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    auto shown = waitForTab([](const QJsonObject &t) { return t.value("apps").toArray().size() == 2; });
    ASSERT_TRUE(shown) << m_last.toStdString();
    QJsonObject slider = app(*shown, QStringLiteral("Fixture Radio")).value("slider").toObject();
    ASSERT_FALSE(slider.isEmpty());

    // A click at a quarter: about -12 dB; then pressed there again and held.
    const QPoint quarter(slider.value("x").toInt() + 7 + (slider.value("width").toInt() - 14) / 4,
                         slider.value("y").toInt() + slider.value("height").toInt() / 2);
    ASSERT_TRUE(input().clickAt(quarter));
    ASSERT_TRUE(waitUntil([&] {
        const auto db = streamDecibels(m_radio->pid());
        return db && std::abs(*db + 12.04) < 1.0;
    })) << streamBlock(m_radio->pid()).toStdString();
    ASSERT_TRUE(input().press());

    // A third program starts sound while the button is held.
    auto tone = startFixture(QStringLiteral("Fixture Tone"));
    ASSERT_TRUE(tone);
    shown = waitForTab([](const QJsonObject &t) { return t.value("apps").toArray().size() == 3; });
    if (!shown)
        input().release();
    ASSERT_TRUE(shown) << m_last.toStdString();
    saveScreenshot(QStringLiteral("drag-with-third-program"));
    slider = app(*shown, QStringLiteral("Fixture Radio")).value("slider").toObject();

    // On past the slider's right end, over the route chip: full volume.
    ASSERT_TRUE(input().moveTo({slider.value("x").toInt() + slider.value("width").toInt() + 40,
                                slider.value("y").toInt() + slider.value("height").toInt() / 2}));
    const bool full = waitUntil([&] {
        const auto db = streamDecibels(m_radio->pid());
        return db && std::abs(*db) < 0.5;
    });
    ASSERT_TRUE(input().release());
    EXPECT_TRUE(full) << "the drag was lost: " << streamBlock(m_radio->pid()).toStdString()
                      << QJsonDocument(tab()).toJson().toStdString();
    EXPECT_TRUE(waitForTab([](const QJsonObject &t) {
        return std::abs(app(t, QStringLiteral("Fixture Radio")).value("volume").toDouble() - 1.0) < 0.01;
    })) << m_last.toStdString();
    tone.reset();
}

// A program that quits stays listed, dimmed, for a minute; the first refresh
// after that minute (the tab shown again) drops it. The mixer's clock is moved
// ahead through the test channel instead of waiting the minute.
TEST_F(OndrelAudioTab, AProgramThatQuitsDimsThenGoesAfterAMinuteAndItsNextRunStartsUnmuted)
{
    startFixtures();
    startOndrelAndWait();
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    auto shown = waitForTab([](const QJsonObject &t) { return t.value("apps").toArray().size() == 2; });
    ASSERT_TRUE(shown) << m_last.toStdString();
    ASSERT_TRUE(input().clickAt(centre(app(*shown, QStringLiteral("Fixture Player")).value("mute").toObject())));
    ASSERT_TRUE(waitUntil([&] { return streamBlock(m_player->pid()).contains(QStringLiteral("Mute: yes")); }));

    m_player.reset();
    shown = waitForTab([](const QJsonObject &t) {
        const QJsonObject player = app(t, QStringLiteral("Fixture Player"));
        return player.value("lingering").toBool() && !player.value("slider").toObject().value("enabled").toBool();
    });
    ASSERT_TRUE(shown) << m_last.toStdString();
    saveScreenshot(QStringLiteral("player-quit"));

    // A minute on, the row stays until the tab is shown again.
    ASSERT_TRUE(sendCommand(QStringLiteral("advanceClock,seconds,61")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return !tab().value("panelOpen").toBool(); }));
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    shown = waitForTab([](const QJsonObject &t) {
        return t.value("apps").toArray().size() == 1 && app(t, QStringLiteral("Fixture Player")).isEmpty();
    });
    EXPECT_TRUE(shown) << m_last.toStdString();
    saveScreenshot(QStringLiteral("player-gone"));

    // Its next run plays unmuted on the default output, and its row with it.
    ASSERT_NO_FATAL_FAILURE(startPlayerAgainAndExpectItUntouched());
    EXPECT_TRUE(waitForTab([](const QJsonObject &t) {
        const QJsonObject player = app(t, QStringLiteral("Fixture Player"));
        return !player.isEmpty() && !player.value("muted").toBool() && !player.value("lingering").toBool();
    })) << m_last.toStdString();
}

TEST_F(OndrelAudioTab, AClickOnAnOutputMakesItTheDefaultAndTheNotchSaysSo)
{
    startFixtures();
    startOndrelAndWait();
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    const auto shown = waitForTab([](const QJsonObject &t) { return t.value("devices").toArray().size() == 2; });
    ASSERT_TRUE(shown) << m_last.toStdString();
    saveScreenshot(QStringLiteral("audio-tab"));
    // The collapsed notch shows the new output only for a moment (1.5 s)
    // after the switch: the panel closes as soon as the tab has it.
    ASSERT_TRUE(input().clickAt(centre(device(*shown, QStringLiteral("Headphones B")))));
    ASSERT_TRUE(waitUntil([&] { return device(tab(), QStringLiteral("Headphones B")).value("current").toBool(); }))
        << QJsonDocument(tab()).toJson().toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return tab().value("glance").toString() == QStringLiteral("→ Headphones B"); }, 3s))
        << QJsonDocument(tab()).toJson().toStdString();
    saveScreenshot(QStringLiteral("glance"));
    ASSERT_TRUE(waitUntil([&] { return info(QStringLiteral("Default Sink")) == QStringLiteral("hp"); }))
        << QJsonDocument(*shown).toJson().toStdString();
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    EXPECT_TRUE(waitForTab([](const QJsonObject &t) {
        return device(t, QStringLiteral("Headphones B")).value("current").toBool()
            && !device(t, QStringLiteral("Speakers A")).value("current").toBool();
    })) << m_last.toStdString();
}

TEST_F(OndrelAudioTab, WithoutASoundServerTheTabSaysSoAndTheHubStaysUsable)
{
    startOndrelAndWait();
    m_pulse.kill();
    ASSERT_TRUE(sendCommand(QStringLiteral("showTab")));
    const auto shown = waitForTab([](const QJsonObject &t) {
        return t.value("empty").toArray() == QJsonArray{QStringLiteral("No output devices"), QStringLiteral("No apps playing audio")};
    });
    EXPECT_TRUE(shown) << m_last.toStdString();
    saveScreenshot(QStringLiteral("no-server"));
    EXPECT_TRUE(m_ondrel->isRunning());
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return !tab().value("panelOpen").toBool(); })) << "the hub answers";
}

TEST_F(OndrelAudioTab, AHeadsetTakingTheInputIsOfferedBackByNotification)
{
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWaitForWatcher());
    ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    const auto offered = desktop().waitForNotificationCall(
        [](const QJsonObject &c) { return c.value("summary").toString() == offerText; }, deadline);
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->value("actions").toArray().contains(QStringLiteral("Switch back")));
    saveScreenshot(QStringLiteral("offer"));
    ASSERT_TRUE(desktop().answerNotification(quint32(offered->value("id").toInt()), switchBack));
    EXPECT_TRUE(waitUntil([&] { return info(QStringLiteral("Default Source")) == QStringLiteral("builtin"); }));

    // Two offers: the older one's action does nothing, the newer one's switches back.
    ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    const auto older = desktop().waitForNotificationCall(
        [&](const QJsonObject &c) { return c.value("summary").toString() == offerText && c.value("id") != offered->value("id"); },
        deadline);
    ASSERT_TRUE(older);
    ASSERT_NO_FATAL_FAILURE(setDefaultSourceAndWaitForWatcher(QStringLiteral("builtin")));
    ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    const auto newer = desktop().waitForNotificationCall(
        [&](const QJsonObject &c) {
            return c.value("summary").toString() == offerText && c.value("id") != offered->value("id")
                && c.value("id") != older->value("id");
        },
        deadline);
    ASSERT_TRUE(newer);
    ASSERT_TRUE(desktop().answerNotification(quint32(older->value("id").toInt()), switchBack));
    ASSERT_TRUE(desktop().answerNotification(quint32(newer->value("id").toInt()), QStringLiteral("default")));
    EXPECT_TRUE(waitUntil([&] { return info(QStringLiteral("Default Source")) == QStringLiteral("builtin"); }));
}

TEST_F(OndrelAudioTab, NoOfferWhileTheAudioModuleIsOff)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.modules.off"), QStringLiteral("-array"), QStringLiteral("audio")));
    startOndrelAndWait();
    ASSERT_NO_FATAL_FAILURE(switchToHeadsetAndWaitForOndrel());
    EXPECT_FALSE(tab().value("headsetWatcher").toBool());
    expectNoOffer();
    EXPECT_EQ(info(QStringLiteral("Default Source")), QStringLiteral("headset"));
}

// The person switches the Audio module off on the settings page, moves the
// default input to the headset, and switches the module back on: that change
// is not offered; the next one is. An offer of the old change would come when
// the watcher starts, before the new change's, so the new offer being the only
// one proves it.
TEST_F(OndrelAudioTab, AChangeMadeWhileTheAudioModuleWasOffIsNotOfferedOnceItIsBackOn)
{
    AccessibilityBus bus(desktop(), true);
    if (bus.lacksProgram())
        GTEST_SKIP() << bus.failure().toStdString();
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    startOndrelAndWait();
    ASSERT_TRUE(waitUntil([&] { return tab().value("headsetWatcher").toBool(); }));
    AccessibleTree tree(bus.address(), m_ondrel->pid());
    const pid_t pid = m_ondrel->pid();

    // The panel from a click on the notch, then the gear and the Modules section.
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200; },
        deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> page = openSettingsPage(windows(), input(), *panel, deadline);
    ASSERT_TRUE(page) << "the gear did not open the settings page";
    const QImage general = windows().grab(*page);
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(waitUntil([&] { return differingPixels(windows().grab(*page), general) > 500; }))
        << "the Modules section did not show";

    ASSERT_NO_FATAL_FAILURE(clickAudioSwitch(tree, *page, false));
    saveScreenshot(QStringLiteral("audio-module-off"));
    ASSERT_NO_FATAL_FAILURE(switchToHeadsetAndWaitForOndrel());
    ASSERT_NO_FATAL_FAILURE(clickAudioSwitch(tree, *page, true));
    // The watcher started from the input in force then: the headset.
    ASSERT_TRUE(waitUntil([&] { return tab().value("headsetPrevious").toString() == QStringLiteral("headset"); }));
    saveScreenshot(QStringLiteral("audio-module-on"));

    // A new change: built-in, then the headset again, is offered.
    ASSERT_NO_FATAL_FAILURE(setDefaultSourceAndWaitForWatcher(QStringLiteral("builtin")));
    ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    ASSERT_TRUE(desktop().waitForNotificationCall(
        [](const QJsonObject &c) { return c.value("summary").toString() == offerText; }, deadline));
    EXPECT_EQ(offers().size(), 1) << "the change made while the module was off was offered";
}

TEST_F(OndrelAudioTab, NoOfferWhileDictating)
{
    if (!QFile::exists(whispertest::whisperCliPath()))
        ONDREL_LACKS_SPEECH_PROGRAM("whisper-cli was not built");
    const QString failure = whispertest::ensureModel();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-privacy"),
                             {QStringLiteral("grant"), QStringLiteral("microphone")}));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"), whispertest::modelPath()));
    QFile::remove(snapshotPath(QStringLiteral("stt")));
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWaitForWatcher());
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(snapshotPath(QStringLiteral("stt"))); }))
        << "the dictation test channel did not arm";
    ASSERT_TRUE(sendCommand(QStringLiteral("app.ferrick.test.stt.command"), QStringLiteral("start")));
    ASSERT_TRUE(waitUntil([&] { return sttStatus() == QStringLiteral("recording"); })) << sttStatus().toStdString();

    ASSERT_NO_FATAL_FAILURE(switchToHeadsetAndWaitForOndrel());
    EXPECT_EQ(sttStatus(), QStringLiteral("recording"));
    EXPECT_TRUE(tab().value("headsetWatcher").toBool()) << "the watcher runs; it stays quiet while dictating";
    expectNoOffer();
    ASSERT_TRUE(sendCommand(QStringLiteral("app.ferrick.test.stt.command"), QStringLiteral("stop")));
}

class OndrelAudioTabWithoutNotifications : public OndrelAudioTab
{
protected:
    OndrelAudioTabWithoutNotifications() { m_withNotificationServer = false; }
};

TEST_F(OndrelAudioTabWithoutNotifications, TheOfferIsTheGlanceAndAClickOnTheNotchSwitchesBack)
{
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWaitForWatcher());
    ASSERT_TRUE(pactlOk({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    ASSERT_TRUE(waitUntil([&] {
        return tab().value("glance").toString() == QStringLiteral("Headset mic is now the input. Tap to switch back");
    })) << QJsonDocument(tab()).toJson().toStdString();
    saveScreenshot(QStringLiteral("glance"));
    const auto notch = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == m_ondrel->pid() && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200;
        },
        deadline);
    ASSERT_TRUE(notch);
    ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    EXPECT_TRUE(waitUntil([&] { return info(QStringLiteral("Default Source")) == QStringLiteral("builtin"); }));
    EXPECT_FALSE(tab().value("panelOpen").toBool()) << "the tap acted instead of opening the hub";
}

} // namespace

} // namespace ferrick::e2e
