/*
 * Exercises the keep-awake menu and settings rows, the machine footer and the battery test channel
 * over fakes, without touching the real machine's sleep state or battery. The shared fixture
 * builds one keep-awake assembly whose clock is a plain number and whose ticker is called by hand,
 * so a session moves on only when a test says so. Menu and rows work on that same assembly, and
 * tests change one side and read the other. The battery channel tests add a manual queue, send
 * commands as notifications and read the answers from a JSON snapshot.
 */
#include "Platform/SnapshotWriter.h"
#include "BuildTree.h"
#include "FerrickAwake/AwakeDoubles.h"

#include "FerrickApp/utilities/BatteryTestChannel.h"
#include "FerrickApp/utilities/KeepAwakeAssembly.h"
#include "FerrickApp/utilities/KeepAwakeMenu.h"
#include "FerrickApp/utilities/KeepAwakeSettingsRows.h"
#include "FerrickApp/utilities/MachineFooter.h"
#include "FerrickAwake/KeepAwakeChoice.h"
#include "FerrickAwake/KeepAwakeController.h"
#include "FerrickAwake/KeepAwakeSettings.h"
#include "FerrickAwake/TimerKeepAwakeTicker.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSysMon/BatteryHealth.h"
#include "FerrickSysMon/SystemReadout.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using awake::KeepAwakeSession;

// Stands in for the repeating timer. It stores the handler without scheduling it, and a test calls
// the handler itself to make one tick. Having a handler is what counts as running, so start() and
// stop() need no separate flag.
class RecordingTicker final : public awake::KeepAwakeTicking
{
public:
    bool isRunning() const override { return bool(handler); }
    void start(double interval, std::function<void()> h) override
    {
        // The interval is part of the entry: an interval of 5 is logged as "start 5", so one
        // comparison checks both the number of starts and the interval.
        log << QStringLiteral("start %1").arg(interval);
        handler = std::move(h);
    }
    void stop() override
    {
        log << QStringLiteral("stop");
        handler = nullptr;
    }
    std::function<void()> handler;
    QStringList log;
};

// Creates the folder on the way, since QImage and QPixmap do not create missing folders when
// saving.
QString rendersDir()
{
    const QString dir = buildtree::binaryDir() + QStringLiteral("/utilities-renders");
    QDir().mkpath(dir);
    return dir;
}

class UtilitiesShell : public ::testing::Test
{
protected:
    UtilitiesShell()
    {
        auto recording = std::make_unique<RecordingTicker>();
        // The raw pointer is taken before the move below. The assembly then owns the ticker, and
        // this pointer is good only as long as the assembly lives.
        ticker = recording.get();
        // The clock lambda reads the member on each call, so a test lets time pass by adding to
        // now.
        assembly = std::make_unique<KeepAwakeAssembly>(assertions, battery, agents, lid, defaults,
                                                       [this] { return now; }, std::move(recording));
    }

    // Finds an entry by its exact text and returns null when there is none. The tests use the
    // result directly, so a renamed title shows up as a crash here and not as a failed comparison.
    QAction *choiceAction(const QString &title) const
    {
        for (QAction *action : assembly->menu().submenu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    /// Shows `content` on the panel's container colour, `width` wide and as high as it asks.
    QImage render(QWidget *content, int width, bool dark = true)
    {
        // Meant for one call per test: it puts an accent house and a layout on the fixture's
        // window, and the window takes over content. Later pictures of the same window come from
        // grabWindow().
        accent.appearance().setMode(dark ? design::ThemeMode::Dark : design::ThemeMode::Light);
        new design::AccentHouse(&window, accent);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(content);
        layout->addStretch();
        window.show();
        QCoreApplication::processEvents();
        return grabWindow(width);
    }

    QImage grabWindow(int width)
    {
        QCoreApplication::processEvents();
        // A layout whose height does not depend on its width reports no positive heightForWidth;
        // its size hint is used then. Wrapped text needs the first form to get its full height at
        // this width.
        window.resize(width, window.layout()->heightForWidth(width) > 0 ? window.layout()->heightForWidth(width)
                                                                        : window.layout()->sizeHint().height());
        // The resize has to reach the children before they are painted.
        QCoreApplication::processEvents();
        QImage image(window.size(), QImage::Format_ARGB32);
        // Only children are rendered below, so the background colour is filled in by hand.
        image.fill(design::DesignScope::environment(&window).themeColor(design::ThemeToken::Container));
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The order of these members matters. The fakes and defaults come before the assembly that
    // refers to them, and the window comes last, so it and the rows inside it are destroyed while
    // the assembly still exists.
    awake::testsupport::RecordingAssertions assertions;
    awake::testsupport::FakeBattery battery;
    awake::testsupport::FakeAgents agents;
    awake::testsupport::FakeLid lid;
    platform::MemoryDefaultsStore defaults;
    double now = 1000;
    RecordingTicker *ticker = nullptr;
    std::unique_ptr<KeepAwakeAssembly> assembly;
    design::AccentStore accent{defaults, true};
    QWidget window;
};

TEST_F(UtilitiesShell, TickerRunsExactlyWhileASessionRunsAndIsNotRestartedBetweenSessions)
{
    EXPECT_FALSE(ticker->isRunning()) << "nothing runs at first";
    assembly->controller().start(awake::KeepAwakeRequest::duration(1800));
    assembly->controller().start(awake::KeepAwakeRequest::indefinitely());
    // The second start replaced a running session, yet the log holds a single entry: the ticker
    // was carried over and not restarted.
    EXPECT_EQ(ticker->log, QStringList{QStringLiteral("start 5")});
    ticker->handler();
    // Two starts and a tick leave one assertion held, so the replaced session's assertion was
    // released and the tick took no second one.
    EXPECT_EQ(assertions.held.size(), 1u);
    assembly->controller().stop();
    EXPECT_EQ(ticker->log.last(), QStringLiteral("stop"));

    // Started again so that shutdown() meets a running session; it has to release the assertion
    // and stop the ticker by itself.
    assembly->controller().start(awake::KeepAwakeRequest::indefinitely());
    assembly->shutdown();
    EXPECT_TRUE(assertions.held.empty());
    EXPECT_FALSE(ticker->isRunning());
}

TEST_F(UtilitiesShell, MenuChoosesChecksAndSaysWhatHappens)
{
    KeepAwakeMenu &menu = assembly->menu();
    EXPECT_EQ(menu.item()->text(), QStringLiteral("Keep This Computer Awake"));
    EXPECT_EQ(menu.stateItem()->text(), QStringLiteral("Off"));
    QStringList titles;
    for (QAction *action : menu.submenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // mid(2) leaves the first two entries out of the comparison, and separators appear as "-", so
    // the order and grouping of the choices are checked in one string.
    EXPECT_EQ(titles.mid(2).join(QLatin1Char('|')),
              QStringLiteral("Off|-|30 Minutes|1 Hour|2 Hours|4 Hours|8 Hours|12 Hours|Until I Turn It Off|-|"
                             "While Codex or Claude Works"));

    choiceAction(QStringLiteral("2 Hours"))->trigger();
    EXPECT_TRUE(menu.item()->isChecked());
    EXPECT_TRUE(choiceAction(QStringLiteral("2 Hours"))->isChecked());
    EXPECT_FALSE(choiceAction(QStringLiteral("Off"))->isChecked());
    EXPECT_EQ(menu.stateItem()->text(), QStringLiteral("On \u2014 2 h left"));

    // The session ends at the next tick, not when the reading changes, so the handler is called
    // after setting 18%. The menu then gives the battery as the reason and goes back to "Off".
    battery.snapshot = {true, 18};
    now += 5;
    ticker->handler();
    EXPECT_FALSE(menu.item()->isChecked());
    EXPECT_EQ(menu.stateItem()->text(), QStringLiteral("Off \u2014 battery was at 18%"));
    EXPECT_TRUE(choiceAction(QStringLiteral("Off"))->isChecked());

    assertions.refused.insert(platform::AwakeAssertionKind::PreventIdleSystemSleep);
    // Clears the low battery reading from the step before; otherwise it could be what keeps the
    // session off, and not the refused assertion.
    battery.snapshot = {};
    choiceAction(QStringLiteral("1 Hour"))->trigger();
    EXPECT_EQ(menu.stateItem()->text(), QStringLiteral("Off \u2014 the system did not allow it"));
    menu.submenu()->resize(menu.submenu()->sizeHint());
    menu.submenu()->grab().save(rendersDir() + QStringLiteral("/keep-awake-submenu.png"));
}

TEST_F(UtilitiesShell, SettingsRowsShowTheStateAndWriteTheOptions)
{
    lid.environment = {true, true, 0};
    auto *rows = new KeepAwakeSettingsRows(*assembly);
    const QImage off = render(rows, 560);
    EXPECT_EQ(rows->choiceRow()->caption(), QStringLiteral("Off"));
    EXPECT_EQ(rows->choice()->selection().toInt(), int(awake::KeepAwakeChoice::Off));
    off.save(rendersDir() + QStringLiteral("/keep-awake-rows-off.png"));

    // Emits the control's signal in place of a user's choice, so the path from the signal to the
    // session is tested without opening the list.
    Q_EMIT rows->choice()->selectionChosen(int(awake::KeepAwakeChoice::Minutes30));
    QCoreApplication::processEvents();
    EXPECT_EQ(assembly->controller().session().kind, KeepAwakeSession::Kind::Until);
    EXPECT_EQ(rows->choiceRow()->caption(), QStringLiteral("On \u2014 30 min left"));

    Q_EMIT rows->cutoff()->selectionChosen(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(assembly->settings().lowBatteryCutoff(), 30);
    // The number is stored as a 64-bit integer, so the expected value is built with that type too.
    EXPECT_EQ(defaults.value(awake::KeepAwakeSettings::lowBatteryCutoffKey), QVariant(qint64(30)));
    grabWindow(560).save(rendersDir() + QStringLiteral("/keep-awake-rows-on.png"));

    // A change made from the menu reaches the open rows.
    assembly->controller().stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->choiceRow()->caption(), QStringLiteral("Off"));
}

// A choice made on a chip shows on it at once (the chip names the choice in
// force, not the one before), and its list opens on the current choice, so
// Down then Return chooses the next one.
TEST_F(UtilitiesShell, AChipShowsTheChoiceJustMadeAndItsListOpensOnIt)
{
    auto *rows = new KeepAwakeSettingsRows(*assembly);
    render(rows, 560);
    design::DSMenuChip *choice = rows->choice()->chip();
    // Goes through the chip itself, unlike the tests that emit selectionChosen, because the chip's
    // own text is what is being checked.
    choice->choose(int(awake::KeepAwakeChoice::Minutes30));
    QCoreApplication::processEvents();
    EXPECT_EQ(assembly->controller().session().kind, KeepAwakeSession::Kind::Until);
    EXPECT_EQ(choice->text(), awake::KeepAwakeChoices::label(awake::KeepAwakeChoice::Minutes30))
        << "the chip still shows the old choice";

    design::DSMenuChip *cutoff = rows->cutoff()->chip();
    cutoff->choose(20);
    QCoreApplication::processEvents();
    // An ASSERT because the rest relies on 20 being in force: the highlighted entry and the step
    // down are both counted from it.
    ASSERT_EQ(assembly->settings().lowBatteryCutoff(), 20);
    EXPECT_EQ(cutoff->text(), QStringLiteral("20%"));

    cutoff->click();
    QMenu *menu = cutoff->menu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(menu->activeAction(), nullptr) << "the list opened with nothing highlighted";
    EXPECT_EQ(menu->activeAction()->data(), QVariant(20));
    // From the highlighted 20 one step down reaches 30, and Return chooses it. A list opened on
    // another entry would give a different cutoff.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(assembly->settings().lowBatteryCutoff(), 30);
    EXPECT_EQ(cutoff->text(), QStringLiteral("30%"));
}

// A minute of a timed session redraws the rows in place: the same controls,
// the keyboard left on the one it was on.
TEST_F(UtilitiesShell, TheRowsChangeInPlaceAndKeepTheKeyboard)
{
    auto *rows = new KeepAwakeSettingsRows(*assembly);
    render(rows, 560);
    window.activateWindow();
    Q_EMIT rows->choice()->selectionChosen(int(awake::KeepAwakeChoice::Minutes30));
    QCoreApplication::processEvents();
    ASSERT_EQ(rows->choiceRow()->caption(), QStringLiteral("On \u2014 30 min left"));
    // The pointers are kept to be compared after the rebuild; equal texts alone would not show
    // that the controls were reused.
    const std::vector<QWidget *> before{rows->choiceRow(), rows->choice(), rows->screenRow(), rows->cutoff()};
    // The widget that takes the keyboard may be inside the control. The search starts with its
    // focus proxy or the control itself, and the last visible child that accepts focus wins.
    QWidget *focused = rows->cutoff()->focusProxy() ? rows->cutoff()->focusProxy() : rows->cutoff();
    for (QWidget *child : rows->cutoff()->findChildren<QWidget *>())
        if (child->isVisible() && child->focusPolicy() != Qt::NoFocus)
            focused = child;
    focused->setFocus(Qt::TabFocusReason);

    // 1800 - 61 = 1739 seconds are left, just under 29 minutes, and the caption shows 29.
    now += 61;
    rows->rebuild(); // what the 15 s timeline does
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->choiceRow()->caption(), QStringLiteral("On \u2014 29 min left"));
    EXPECT_EQ((std::vector<QWidget *>{rows->choiceRow(), rows->choice(), rows->screenRow(), rows->cutoff()}), before);
    // On a platform where the window does not become active no widget has focus, and the
    // comparison is left out.
    if (QApplication::focusWidget())
        EXPECT_EQ(QApplication::focusWidget(), focused);
}

// Counters that grow by the same amount on each read, so the footer's figures are known. A read
// adds 36 to one processor counter and 64 to another, giving 36%. It adds 2,000,000 and 4,096
// bytes over 2 seconds, which in units of 1024 is 976.6K/s and 2.0K/s. The fixed 8589934592 bytes
// are 8.0G.
class FixedStats final : public sysmon::SystemStatsReading
{
public:
    sysmon::SystemSample read() override
    {
        ++reads;
        return {std::uint64_t(reads) * 36, 0, std::uint64_t(reads) * 64, 0, 8589934592ull, 17179869184ull,
                std::uint64_t(reads) * 2000000, std::uint64_t(reads) * 4096, reads * 2.0};
    }
    int reads = 0;
};

// Empty until a test fills it in, which stands for a machine without a battery.
class FixedHealth final : public sysmon::BatteryHealthReading
{
public:
    std::optional<sysmon::BatteryHealth> read() override { return health; }
    std::optional<sysmon::BatteryHealth> health;
};

TEST_F(UtilitiesShell, FooterShowsTheMachineLineAndABatteryRowOnlyWithABattery)
{
    platform::ManualClock clock(1000000);
    platform::ManualMainQueue queue(clock);
    FixedStats stats;
    FixedHealth health;
    // The readout belongs to the footer, but the stats, health, queue and clock are referred to.
    // They are locals and the footer lives in the fixture's window, which is why the test hides
    // the window, and so stops the readout, before they go away.
    auto *footer = new MachineFooter(std::make_unique<sysmon::SystemReadout>(stats, health, defaults, queue, clock));
    render(footer, 420);
    EXPECT_TRUE(footer->readout().isRunning()) << "started when shown";
    EXPECT_TRUE(footer->machineLine()->isHidden());
    EXPECT_EQ(footer->sizeHint().height(), 0) << "no lines: no height";

    // Set before the queue moves, so that the read 2 seconds later finds a battery and both lines
    // appear together.
    health.health = sysmon::BatteryHealth{512, 5000, 4382, QStringLiteral("Good"),
                                          sysmon::BatteryPowerSource::Battery, 30.55, 88};
    queue.advance(2.0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(footer->machineLine()->isHidden());
    EXPECT_EQ(footer->machineLine()->line(), QStringLiteral("CPU 36% \u00b7 RAM 8.0G \u00b7 \u2193976.6K/s \u2191" "2.0K/s"));
    EXPECT_TRUE(footer->machineLine()->accessibleName().startsWith(QStringLiteral("System: CPU 36 percent")));
    EXPECT_FALSE(footer->batteryLine()->isHidden());
    EXPECT_TRUE(footer->batteryLine()->accessibleName().startsWith(QStringLiteral("Battery: Battery health 88")));
    grabWindow(420).save(rendersDir() + QStringLiteral("/machine-footer.png"));

    window.hide();
    EXPECT_FALSE(footer->readout().isRunning()) << "stopped when the panel leaves";
}


/// The battery channel over fakes: a reader shared with the test, a manual
/// queue for the 300 s failsafe and a snapshot in a temporary folder.
class BatteryChannel : public UtilitiesShell
{
protected:
    // Arms the channel by setting the defaults key before building it; without that key make() of
    // the channel returns null. The width is copied into the lambda, and nullopt stands for there
    // being no panel to measure.
    std::unique_ptr<BatteryTestChannel> make(std::optional<double> width)
    {
        defaults.setValue(QStringLiteral("FKTestBatteryControl"), true);
        auto reader = std::make_unique<SharedHealth>(health);
        BatteryTestChannel::Sources sources;
        sources.stats = &stats;
        sources.battery = std::move(reader);
        sources.defaults = &defaults;
        sources.mainQueue = &queue;
        sources.wallClock = &clock;
        sources.panelContentWidth = [width] { return width; };
        sources.hasBattery = [] { return true; };
        return BatteryTestChannel::make(std::move(sources), true, defaults, center, snapshotPath());
    }

    // The fake center delivers before post() returns, so a test can look at the channel right
    // after sending.
    void send(const QMap<QString, QString> &command)
    {
        center.post(QStringLiteral("app.ferrick.test.battery.command"), command);
    }

    // Snapshots are written in the background, so pending writes are waited for, with a limit of
    // 20 seconds, before the file is read. A missing file gives an empty object.
    QJsonObject snapshot()
    {
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(snapshotPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QString snapshotPath() const { return folder.path() + QStringLiteral("/battery.json"); }

    /// The test's reader as the channel's: the channel owns its reader.
    class SharedHealth final : public sysmon::BatteryHealthReading
    {
    public:
        explicit SharedHealth(FixedHealth &health)
            : m_health(health)
        {
        }
        // Passes the call on instead of holding a copy, so a battery the test sets later is seen
        // by a channel that already exists.
        std::optional<sysmon::BatteryHealth> read() override { return m_health.read(); }

    private:
        FixedHealth &m_health;
    };

    QTemporaryDir folder;
    platform::ManualClock clock{1000000};
    // Built over the clock, which therefore has to be declared first. Advancing the queue is what
    // makes the failsafe fire.
    platform::ManualMainQueue queue{clock};
    platform::FakeDistributedNotificationCenter center;
    FixedStats stats;
    FixedHealth health;
};

TEST_F(BatteryChannel, ExistsOnlyWhenArmedAndAllowedAndAnnouncesItself)
{
    BatteryTestChannel::Sources sources;
    // Nothing has set the defaults key yet, so the result is null even with empty sources. This
    // has to come before the helper below, which sets the key.
    EXPECT_EQ(BatteryTestChannel::make(std::move(sources), true, defaults, center, snapshotPath()), nullptr)
        << "not armed";
    const auto channel = make(std::nullopt);
    ASSERT_NE(channel, nullptr);
    const QJsonObject armed = snapshot();
    EXPECT_EQ(armed.keys().size(), 13);
    EXPECT_EQ(armed.value(QStringLiteral("command")).toString(), QStringLiteral("armed"));
    EXPECT_TRUE(armed.value(QStringLiteral("ok")).toBool());
    // QJsonValue tells a null from a missing key: isNull() is false for a missing one, so this
    // also proves that the key is written.
    EXPECT_TRUE(armed.value(QStringLiteral("readLine")).isNull());
    // -1 marks a measurement that has not been made, as no probe has run yet.
    EXPECT_EQ(armed.value(QStringLiteral("inkRightWide")).toInt(), -1);
    EXPECT_TRUE(armed.value(QStringLiteral("hasBattery")).toBool());
}

TEST_F(BatteryChannel, SuppressionHidesTheBatteryUntilLiftedOrTheFailsafe)
{
    health.health = sysmon::BatteryHealth{512, 5000, 4382, QStringLiteral("Good"),
                                          sysmon::BatteryPowerSource::Battery, 30.55, 88};
    const auto channel = make(420);
    ASSERT_NE(channel, nullptr);

    // Capitals or no value: nothing changes and nothing is written.
    QFile::remove(snapshotPath());
    send({{QStringLiteral("cmd"), QStringLiteral("suppressRead")}, {QStringLiteral("value"), QStringLiteral("TRUE")}});
    send({{QStringLiteral("cmd"), QStringLiteral("suppressRead")}});
    // The snapshot was removed before the two commands, so its absence shows that neither wrote
    // one. The value must be exactly "true" or "false" in lower case.
    EXPECT_FALSE(QFile::exists(snapshotPath()));

    send({{QStringLiteral("cmd"), QStringLiteral("suppressRead")}, {QStringLiteral("value"), QStringLiteral("true")}});
    EXPECT_TRUE(channel->suppressed());
    EXPECT_EQ(snapshot().value(QStringLiteral("command")).toString(), QStringLiteral("suppressRead"));
    send({{QStringLiteral("cmd"), QStringLiteral("probe")}});
    // The reader still holds a battery, so the null line comes from the suppression and not from a
    // lack of data.
    EXPECT_TRUE(snapshot().value(QStringLiteral("readLine")).isNull());

    // Moves the manual clock by the whole failsafe time, so the test does not wait 300 real
    // seconds.
    queue.advance(BatteryTestChannel::failsafeSeconds);
    EXPECT_FALSE(channel->suppressed());
    EXPECT_EQ(snapshot().value(QStringLiteral("command")).toString(), QStringLiteral("failsafe"));
    EXPECT_FALSE(snapshot().value(QStringLiteral("suppressed")).toBool());

    // Lifting by hand cancels the failsafe.
    send({{QStringLiteral("cmd"), QStringLiteral("suppressRead")}, {QStringLiteral("value"), QStringLiteral("true")}});
    send({{QStringLiteral("cmd"), QStringLiteral("suppressRead")}, {QStringLiteral("value"), QStringLiteral("false")}});
    queue.advance(BatteryTestChannel::failsafeSeconds);
    // Had the second failsafe still been pending, the advance would have written "failsafe" over
    // this command.
    EXPECT_EQ(snapshot().value(QStringLiteral("command")).toString(), QStringLiteral("suppressRead"));
}

TEST_F(BatteryChannel, AProbeRendersTheRowAndTellsWhetherThePanelCutsIt)
{
    health.health = sysmon::BatteryHealth{512, 5000, 4382, QStringLiteral("Good"),
                                          sysmon::BatteryPowerSource::Battery, 30.55, 88};
    {
        // The channel lives only inside this block. It is destroyed before the next one is made,
        // so a probe is answered by one channel and the shared snapshot file has one writer.
        const auto wide = make(720);
        send({{QStringLiteral("cmd"), QStringLiteral("probe")}});
        const QJsonObject probe = snapshot();
        EXPECT_EQ(probe.value(QStringLiteral("command")).toString(), QStringLiteral("probe"));
        EXPECT_TRUE(probe.value(QStringLiteral("ok")).toBool());
        EXPECT_FALSE(probe.value(QStringLiteral("readLine")).toString().isEmpty());
        EXPECT_TRUE(probe.value(QStringLiteral("hasFooterContent")).toBool());
        EXPECT_TRUE(probe.value(QStringLiteral("rowDrawn")).toBool()) << probe.value(QStringLiteral("iconInkRight")).toInt()
                                                                     << " " << probe.value(QStringLiteral("inkRightWide")).toInt();
        EXPECT_FALSE(probe.value(QStringLiteral("truncated")).toBool());
        EXPECT_EQ(probe.value(QStringLiteral("panelWidth")).toDouble(), 720);
    }
    {
        // The same battery row at a width of 60 does not fit, so the probe reports it as cut,
        // whereas at 720 it did not.
        const auto narrow = make(60);
        send({{QStringLiteral("cmd"), QStringLiteral("probe")}});
        EXPECT_TRUE(snapshot().value(QStringLiteral("truncated")).toBool());
    }
    {
        const auto noPanel = make(std::nullopt);
        send({{QStringLiteral("cmd"), QStringLiteral("probe")}});
        const QJsonObject probe = snapshot();
        // With no panel width the probe is still answered, but as not ok: the width is written as
        // 0 and the three ink positions stay at -1.
        EXPECT_FALSE(probe.value(QStringLiteral("ok")).toBool());
        EXPECT_EQ(probe.value(QStringLiteral("panelWidth")).toDouble(), 0);
        for (const char *key : {"inkRightAtPanelWidth", "inkRightWide", "iconInkRight"})
            EXPECT_EQ(probe.value(QLatin1String(key)).toInt(), -1) << key;
    }
}

} // namespace
} // namespace ferrick::app
