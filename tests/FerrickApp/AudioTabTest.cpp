/*
 * Drives the audio tab with fake devices, programs and mixing, and checks what its rows show and
 * what they write. Two paths meet in the fixture: FakeRouting feeds the audio controller for the
 * device rows, and the listed programs feed the mixer for the program rows. A test changes a fake,
 * calls refresh() on the matching controller and then reads the rows; input on a row goes the
 * other way, into the mixer's profiles or the recorded switches. Time is passed to the mixer's
 * refresh as a number, so lingering rows expire without waiting.
 */
#include "FerrickApp/audio/AudioTab.h"

#include "../FerrickAudio/MixerFakes.h"

#include "FerrickAudio/AudioDevices.h"
#include "FerrickAudio/MixerController.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "BuildTree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDir>
#include <QJsonArray>
#include <QMenu>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using audio::AudioApp;
using audio::AudioDevice;
using audio::AudioTransport;

// The id is what a program's route is stored as, while the uid is what a switch of the default
// output goes by.
const AudioDevice speakers{QStringLiteral("1"), QStringLiteral("Speakers A"), QStringLiteral("spk"), false,
                           AudioTransport::Builtin};
const AudioDevice headphones{QStringLiteral("2"), QStringLiteral("Headphones B"), QStringLiteral("hp"), false,
                             AudioTransport::Usb};

// Holds the default as a uid and works out the flags at each read, so a switch shows in the next
// outputs(). With no matching device, as when the list is empty, current stays empty.
class FakeRouting final : public audio::AudioRouting
{
public:
    QList<AudioDevice> devices{speakers, headphones};
    QString defaultUid = QStringLiteral("spk");
    QStringList switches;
    audio::AudioOutputs outputs() override
    {
        audio::AudioOutputs out{devices, std::nullopt};
        for (AudioDevice &d : out.devices) {
            d.isDefault = d.uid == defaultUid;
            if (d.isDefault)
                out.current = d;
        }
        return out;
    }
    bool setDefaultOutput(const AudioDevice &device) override
    {
        switches << device.uid;
        defaultUid = device.uid;
        return true;
    }
};

AudioApp app(const QString &pid, const QString &name, const QString &bundle = {})
{
    return AudioApp{pid, bundle.isEmpty() ? std::nullopt : std::optional(bundle), name, 100};
}

class AudioTabTest : public testing::Test
{
protected:
    AudioTabTest()
    {
        design::DSFontRegistry::registerBundled();
        // Two of the three processes have the same name and bundle, which the mixer groups into
        // one row with the keys 21 and 22.
        apps.apps = {app(QStringLiteral("11"), QStringLiteral("Fixture Radio")),
                     app(QStringLiteral("21"), QStringLiteral("Fixture Player"), QStringLiteral("org.player")),
                     app(QStringLiteral("22"), QStringLiteral("Fixture Player"), QStringLiteral("org.player"))};
        // Both controllers are refreshed before the tab is built, so its first rows already have
        // data to show.
        audioController.refresh();
        // Reads the member when called; the tests leave it at 1000 and pass later times to
        // refresh() themselves.
        mixer.now = [this] { return now; };
        mixer.refresh(now);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        AudioTab::Inputs inputs;
        inputs.audioController = &audioController;
        inputs.mixerController = &mixer;
        inputs.onShown = [this] { ++shown; };
        tab = new AudioTab(std::move(inputs));
        // The layout makes the tab a child of host, which then deletes it; the fixture's pointer
        // owns nothing.
        layout->addWidget(tab);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
        host.setPalette(palette);
        host.resize(560, 400);
        host.show();
        QApplication::processEvents();
    }

    // A failed ASSERT here ends this helper, not the test that called it; the test is still marked
    // as failed. Events are processed first so that pending layout and text changes reach the
    // image.
    void save(const QString &name)
    {
        QApplication::processEvents();
        const QString dir = buildtree::binaryDir() + QStringLiteral("/audio-renders");
        QDir().mkpath(dir);
        ASSERT_TRUE(host.grab().toImage().save(dir + u'/' + name + QStringLiteral(".png")));
    }

    // Gives the first row with this label, or null once the program's row is gone. Look it up
    // again after a refresh that may have dropped the row, since a kept pointer could then dangle.
    AppMixerRow *row(const QString &label)
    {
        for (AppMixerRow *r : tab->mixerRows())
            if (r->label() == label)
                return r;
        return nullptr;
    }

    double now = 1000;
    FakeRouting routing;
    audio::testsupport::ImmediateExecutor reads;
    audio::AudioController audioController{routing, reads};
    audio::testsupport::ListedApps apps;
    audio::testsupport::RecordingMixing engine;
    audio::testsupport::QuietObserver observer;
    audio::MixerController mixer{apps, engine, observer, reads};
    // Declared after both controllers, so it is destroyed before them and takes the tab down while
    // the objects the tab points to still exist. The fakes come before the controllers for the
    // same reason.
    QWidget host;
    AudioTab *tab = nullptr;
    int shown = 0;
};

TEST_F(AudioTabTest, ListsTheOutputsWithTheDefaultCheckedAndOneRowPerProgram)
{
    EXPECT_EQ(shown, 1);
    const QList<AudioDeviceRow *> devices = tab->deviceRows();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0]->device().name, QStringLiteral("Speakers A"));
    EXPECT_TRUE(devices[0]->isCurrent());
    EXPECT_FALSE(devices[1]->isCurrent());
    const QList<AppMixerRow *> rows = tab->mixerRows();
    ASSERT_EQ(rows.size(), 2) << "the player's two processes share a row";
    EXPECT_EQ(rows[0]->label(), QStringLiteral("Fixture Radio"));
    EXPECT_EQ(rows[1]->group().pidKeys(), (QStringList{QStringLiteral("21"), QStringLiteral("22")}));
    save(QStringLiteral("audio-tab"));

    devices[1]->click();
    EXPECT_EQ(routing.switches, QStringList{QStringLiteral("hp")});
    ASSERT_EQ(tab->deviceRows().size(), 2);
    EXPECT_TRUE(tab->deviceRows()[1]->isCurrent());
    tab->deviceRows()[1]->click();
    EXPECT_EQ(routing.switches.size(), 1) << "the current output is not switched again";
}

TEST_F(AudioTabTest, RowsSpeakTheirStatesAndEaseTheirHoverFill)
{
    const QList<AudioDeviceRow *> devices = tab->deviceRows();
    ASSERT_EQ(devices.size(), 2);
    const auto spoken = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget); };
    // The current output is selected (a state, not a word), with its hint.
    EXPECT_EQ(spoken(devices[0])->role(), QAccessible::Button);
    EXPECT_TRUE(spoken(devices[0])->state().selected);
    EXPECT_FALSE(spoken(devices[1])->state().selected);
    EXPECT_EQ(spoken(devices[0])->text(QAccessible::Description), QStringLiteral("Current output device"));
    // The mute button is a toggle: checked while the program is muted.
    AppMixerRow *player = row(QStringLiteral("Fixture Player"));
    ASSERT_NE(player, nullptr);
    QAbstractButton *mute = player->findChild<QAbstractButton *>(QStringLiteral("mute"));
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(spoken(mute)->state().checkable);
    EXPECT_FALSE(spoken(mute)->state().checked);
    mute->click();
    mute = row(QStringLiteral("Fixture Player"))->findChild<QAbstractButton *>(QStringLiteral("mute"));
    EXPECT_TRUE(spoken(mute)->state().checked);
    EXPECT_TRUE(spoken(mute)->text(QAccessible::Name).startsWith(QStringLiteral("Unmute ")));

    // The pointer's fill eases in over 0.15 s and back out, for both kinds of row.
    for (QWidget *hovered : std::initializer_list<QWidget *>{devices[1], row(QStringLiteral("Fixture Radio"))}) {
        // The loop sees both kinds of row as plain widgets, so the cast picks the class whose
        // animation is read: a null result from dynamic_cast means a program row.
        QVariantAnimation *hover = dynamic_cast<AudioDeviceRow *>(hovered)
                                       ? static_cast<AudioDeviceRow *>(hovered)->hoverAnimation()
                                       : static_cast<AppMixerRow *>(hovered)->hoverAnimation();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(hovered, &enter);
        EXPECT_EQ(hover->duration(), 150);
        // Setting the time replaces waiting: 75 of 150 ms is the half-way point, where a linear
        // fill would stand at exactly 0.5 and one that eases out is above it.
        hover->setCurrentTime(75);
        EXPECT_GT(hover->currentValue().toDouble(), 0.5) << "eased out: past half way at half time";
        EXPECT_LT(hover->currentValue().toDouble(), 1.0);
        hover->setCurrentTime(150);
        EXPECT_DOUBLE_EQ(hover->currentValue().toDouble(), 1.0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(hovered, &leave);
        hover->setCurrentTime(75);
        EXPECT_GT(hover->currentValue().toDouble(), 0.0) << "it fades, not at once";
    }
}

TEST_F(AudioTabTest, EveryControlWritesToEveryProcessOfTheProgram)
{
    AppMixerRow *player = row(QStringLiteral("Fixture Player"));
    ASSERT_TRUE(player);
    // The mapping leaves 7 pixels free at both ends of the slider. At a width of 114 the track is
    // 100 long, and a quarter of it lies at 7 + 25 = 32.
    player->slider()->moveTo(7 + (player->slider()->width() - 14) * 0.25);
    EXPECT_NEAR(mixer.profile(QStringLiteral("21")).volume, 0.25, 0.01);
    EXPECT_NEAR(mixer.profile(QStringLiteral("22")).volume, 0.25, 0.01);
    EXPECT_EQ(row(QStringLiteral("Fixture Player")), player) << "a change redraws the row, it is not rebuilt";
    EXPECT_FLOAT_EQ(mixer.profile(QStringLiteral("11")).volume, 1.0f);

    player->muteButton()->click();
    EXPECT_TRUE(mixer.profile(QStringLiteral("21")).isMuted && mixer.profile(QStringLiteral("22")).isMuted);
    EXPECT_TRUE(player->slider()->isMuted());
    EXPECT_EQ(player->muteButton()->accessibleName(), QStringLiteral("Unmute Fixture Player"));
    player->muteButton()->click();
    EXPECT_FALSE(mixer.profile(QStringLiteral("21")).isMuted || mixer.profile(QStringLiteral("22")).isMuted);

    // The first output goes to the headphones, so the second list leaves them out and starts at
    // Off. Each pair holds an entry's text and whether it is checked.
    player->setRoute(headphones.id);
    EXPECT_EQ(mixer.profile(QStringLiteral("22")).routeDeviceID, headphones.id);
    EXPECT_EQ(player->routeItems(), (QList<std::pair<QString, bool>>{
                                        {QStringLiteral("System Default"), false},
                                        {QStringLiteral("Speakers A"), false},
                                        {QStringLiteral("Headphones B"), true}}));
    EXPECT_EQ(player->secondaryItems(), (QList<std::pair<QString, bool>>{{QStringLiteral("Off"), true},
                                                                         {QStringLiteral("Speakers A"), false}}))
        << "the second output offers only the other device";
    player->setSecondaryRoute(speakers.id);
    EXPECT_EQ(mixer.profile(QStringLiteral("21")).secondaryRouteDeviceID, speakers.id);
    save(QStringLiteral("audio-tab-routed"));
}

TEST_F(AudioTabTest, AProgramThatStoppedDimsUntilItIsDroppedAndTheRowGoes)
{
    AppMixerRow *radio = row(QStringLiteral("Fixture Radio"));
    radio->muteButton()->click();
    // The radio is first in the fixture's list. Its row outlives the process for a while, with the
    // slider disabled.
    apps.apps.removeFirst();
    mixer.refresh(now + 1);
    radio = row(QStringLiteral("Fixture Radio"));
    ASSERT_TRUE(radio);
    EXPECT_TRUE(radio->isLingering());
    EXPECT_FALSE(radio->slider()->isEnabled());
    save(QStringLiteral("audio-tab-lingering"));
    // This is lingerDuration + 1 after the refresh at now + 1, the first one that missed the
    // program.
    mixer.refresh(now + 1 + audio::MixerController::lingerDuration + 1);
    EXPECT_FALSE(row(QStringLiteral("Fixture Radio")));
}

TEST_F(AudioTabTest, WithoutDevicesOrProgramsTheEmptyStatesShow)
{
    routing.devices.clear();
    audioController.refresh();
    apps.apps.clear();
    // A single refresh this far ahead leaves no rows, not even dimmed ones.
    mixer.refresh(now + 1000);
    const QJsonObject seen = tab->describe();
    EXPECT_EQ(seen.value(QStringLiteral("empty")).toArray(),
              (QJsonArray{QStringLiteral("No output devices"), QStringLiteral("No apps playing audio")}));
    EXPECT_TRUE(tab->deviceRows().isEmpty());
    EXPECT_TRUE(tab->mixerRows().isEmpty());
    save(QStringLiteral("audio-tab-empty"));
}

TEST_F(AudioTabTest, TheRouteMenuWithoutDevicesHoldsOnlyItsFirstItem)
{
    routing.devices.clear();
    audioController.refresh();
    AppMixerRow *radio = row(QStringLiteral("Fixture Radio"));
    ASSERT_TRUE(radio);
    EXPECT_EQ(radio->routeItems().size(), 1);
    EXPECT_EQ(radio->secondaryItems().size(), 1);
    radio->routeChip()->click();
    EXPECT_TRUE(radio->routeChip()->menu()->isVisible());
    EXPECT_EQ(radio->routeChip()->menu()->actions().size(), 1) << "no divider without devices";
    // An open popup takes the application's mouse and keyboard input, so it is closed before the
    // test ends.
    radio->routeChip()->menu()->hide();
}

struct ChipFit {
    const char *name;
    int hostWidth;
    QString deviceName;
    bool shownWhole;
    friend void PrintTo(const ChipFit &fit, std::ostream *os) { *os << fit.name; }
};

class AudioTabChipFitTest : public AudioTabTest, public testing::WithParamInterface<ChipFit>
{
};

// The route chips grow to show a device's whole name where the row has room;
// where it has none they stay inside the row, leave the slider its least
// width and cut the name, which the tooltip then carries.
TEST_P(AudioTabChipFitTest, ARoutedRowShowsTheDeviceNameWholeWhereThereIsRoom)
{
    const ChipFit fit = GetParam();
    // The second device keeps the id and uid of the headphones and changes its name, so a route to
    // 2 shows the name under test.
    routing.devices = {speakers, AudioDevice{QStringLiteral("2"), fit.deviceName, QStringLiteral("hp"), false,
                                             AudioTransport::Usb}};
    audioController.refresh();
    host.resize(fit.hostWidth, 400);
    AppMixerRow *player = row(QStringLiteral("Fixture Player"));
    ASSERT_TRUE(player);
    player->setRoute(QStringLiteral("2"));
    player->setSecondaryRoute(speakers.id);
    // The routes change the chips' texts, and the new widths hold only once the layout has run.
    QApplication::processEvents();
    save(QStringLiteral("audio-tab-chips-") + QString::fromLatin1(fit.name));

    const design::DesignEnvironment env = design::DesignScope::environment(player);
    const auto whole = [&](design::DSMenuChip *chip) {
        return chip->width() >= design::DSMenuChipLabel::naturalWidth(chip->text(), QString(), env);
    };
    EXPECT_EQ(whole(player->routeChip()), fit.shownWhole) << player->routeChip()->width();
    if (fit.shownWhole)
        EXPECT_TRUE(whole(player->secondaryChip())) << player->secondaryChip()->width();
    EXPECT_LE(player->secondaryChip()->geometry().right(), player->width() - 10) << "the chips stay inside the row";
    EXPECT_GE(player->slider()->width(), AppMixerRow::sliderMinimum);
    EXPECT_EQ(player->routeChip()->toolTip(), fit.deviceName);
    // The radio has no route set, yet its chip has to take the same width as the routed one.
    EXPECT_EQ(player->routeChip()->width(), row(QStringLiteral("Fixture Radio"))->routeChip()->width())
        << "the rows' chips line up";
}

// Both cases have the same width, so the length of the name alone decides whether it fits.
INSTANTIATE_TEST_SUITE_P(
    Widths, AudioTabChipFitTest,
    // 760 is about the hub panel's width.
    testing::Values(ChipFit{"usual", 760, QStringLiteral("Headphones B"), true},
                    ChipFit{"long", 760, QStringLiteral("Family 17h HD Audio Controller Analog Stereo"), false}),
    [](const testing::TestParamInfo<ChipFit> &info) { return std::string(info.param.name); });

/// The visible entries of a chip's menu, dividers left out.
QStringList entries(const QMenu &menu)
{
    QStringList names;
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            names << action->text();
    return names;
}

TEST_F(AudioTabTest, AClickOnAChipOpensItsMenuWithTheOutputsAndAnEntrySetsTheStream)
{
    AppMixerRow *radio = row(QStringLiteral("Fixture Radio"));
    ASSERT_TRUE(radio);
    // The menu is fetched before the click that fills it, so filling must keep the same QMenu.
    QMenu *route = radio->routeChip()->menu();
    radio->routeChip()->click();
    ASSERT_TRUE(route->isVisible()) << "the menu is filled when the chip is clicked, before it opens";
    EXPECT_EQ(entries(*route), (QStringList{QStringLiteral("System Default"), QStringLiteral("Speakers A"),
                                            QStringLiteral("Headphones B")}));
    // The last entry is Headphones B. trigger() runs the action without closing the menu, so the
    // popup is hidden by hand.
    route->actions().last()->trigger();
    route->hide();
    EXPECT_EQ(mixer.profile(QStringLiteral("11")).routeDeviceID, headphones.id);

    QMenu *second = radio->secondaryChip()->menu();
    radio->secondaryChip()->click();
    ASSERT_TRUE(second->isVisible());
    // Headphones B is the first output now and is missing here, which leaves Speakers A as the
    // last entry.
    EXPECT_EQ(entries(*second), (QStringList{QStringLiteral("Off"), QStringLiteral("Speakers A")}));
    second->actions().last()->trigger();
    second->hide();
    EXPECT_EQ(mixer.profile(QStringLiteral("11")).secondaryRouteDeviceID, speakers.id);
}


// Rows are kept by what they show (a device, a program) and change in place:
// another program starting or stopping sound, or the output chosen with the
// keyboard, leaves every other row the same widget, so a drag on a slider,
// the keyboard focus and an open menu go on.
TEST_F(AudioTabTest, RowsStayTheSameWidgetsWhileProgramsComeAndGoAndTheOutputChanges)
{
    // focusWidget() reports a widget in the active window, so without this the focus checks below
    // would see null.
    QApplication::setActiveWindow(&host);
    QApplication::processEvents();
    AppMixerRow *radio = row(QStringLiteral("Fixture Radio"));
    AppMixerRow *player = row(QStringLiteral("Fixture Player"));
    ASSERT_TRUE(radio && player);
    const QList<AudioDeviceRow *> devices = tab->deviceRows();
    player->routeChip()->setFocus(Qt::TabFocusReason);

    // A drag on the radio's slider, with a tone starting meanwhile.
    design::DSSlider *slider = radio->slider();
    // Maps a fraction to a point on the slider's middle line, with the 7 pixel ends left out: at a
    // width of 214, 0.8 is x = 167 and 0.3 is x = 67.
    const auto at = [slider](double fraction) { return QPointF(7 + (slider->width() - 14) * fraction, slider->height() / 2.0); };
    QMouseEvent press(QEvent::MouseButtonPress, at(0.8), slider->mapToGlobal(at(0.8)), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(slider, &press);
    apps.apps.append(app(QStringLiteral("31"), QStringLiteral("Fixture Tone")));
    // This refresh comes while the button is down. Had it rebuilt the radio's row, the slider
    // holding the drag would be gone and the move below would have no target.
    mixer.refresh(now + 1);
    ASSERT_EQ(tab->mixerRows().size(), 3);
    EXPECT_EQ(row(QStringLiteral("Fixture Radio")), radio);
    EXPECT_EQ(row(QStringLiteral("Fixture Player")), player);
    EXPECT_EQ(radio->slider(), slider);
    // A move names no button of its own and carries the held one among the buttons, as Qt reports
    // a drag.
    QMouseEvent move(QEvent::MouseMove, at(0.3), slider->mapToGlobal(at(0.3)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move);
    EXPECT_NEAR(mixer.profile(QStringLiteral("11")).volume, 0.3, 0.02) << "the drag went on";
    QMouseEvent release(QEvent::MouseButtonRelease, at(0.3), slider->mapToGlobal(at(0.3)), Qt::LeftButton, {}, {});
    QApplication::sendEvent(slider, &release);
    EXPECT_EQ(QApplication::focusWidget(), player->routeChip());

    // The second output chosen with the keyboard: Space on its row.
    devices[1]->setFocus(Qt::TabFocusReason);
    // Qt's buttons act when Space is released, so both halves of the key stroke are sent.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(devices[1], &space);
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(devices[1], &spaceUp);
    EXPECT_EQ(routing.switches, QStringList{QStringLiteral("hp")});
    // The lists hold pointers, so equality means the same widgets in the same order; the change of
    // output only moved the mark.
    EXPECT_EQ(tab->deviceRows(), devices);
    EXPECT_TRUE(devices[1]->isCurrent());
    EXPECT_FALSE(devices[0]->isCurrent());
    EXPECT_EQ(row(QStringLiteral("Fixture Radio")), radio);
    EXPECT_EQ(QApplication::focusWidget(), devices[1]);

    // The tone stops and is dropped: its row goes, the others stay.
    apps.apps.removeLast();
    // The first refresh misses the tone; the second comes lingerDuration + 1 after it, late enough
    // for the row to be dropped.
    mixer.refresh(now + 2);
    mixer.refresh(now + 3 + audio::MixerController::lingerDuration);
    EXPECT_EQ(tab->mixerRows(), (QList<AppMixerRow *>{radio, player}));
}

} // namespace
} // namespace ferrick::app
