/*
 * Checks the list of output devices and the switching between them, from the sink properties that
 * decide a transport up to the controller that publishes devices. One fixture answers reads at
 * once, so results can be compared right after a refresh or a select. A second fixture holds the
 * answers back and delivers them in a chosen order, to show that an older answer cannot replace a
 * newer one. The last tests cover the parsing of route numbers and the row labels.
 */
#include "FerrickAudio/AudioDevices.h"
#include "Platform/fake/FakeSoundServer.h"

#include "MixerFakes.h"

#include <gtest/gtest.h>

using namespace ferrick::audio;
using namespace ferrick::audio::testsupport;
using ferrick::platform::FakeSoundServer;

namespace {

// One row of the table below: the sink properties given and the transport expected. The name
// becomes the suffix of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct TransportRow {
    const char *name;
    QMap<QString, QString> properties;
    AudioTransport expected;
};

class SinkTransport : public ::testing::TestWithParam<TransportRow>
{
};

TEST_P(SinkTransport, ComesFromBusFormFactorAndClass)
{
    ferrick::platform::SoundSink sink;
    sink.properties = GetParam().properties;
    EXPECT_EQ(SoundServerRouting::transport(sink), GetParam().expected);
}

// The Usb row also has the internal form factor, which shows that the bus is decisive there. A pci
// bus alone says nothing about the transport: with the internal form factor it is Builtin, with
// class sound it is Other.
INSTANTIATE_TEST_SUITE_P(
    Table, SinkTransport,
    ::testing::Values(TransportRow{"Bluetooth", {{"device.bus", "bluetooth"}}, AudioTransport::Bluetooth},
                      TransportRow{"Usb", {{"device.bus", "usb"}, {"device.form_factor", "internal"}}, AudioTransport::Usb},
                      TransportRow{"Internal", {{"device.bus", "pci"}, {"device.form_factor", "internal"}},
                                   AudioTransport::Builtin},
                      TransportRow{"NullSink", {{"device.class", "abstract"}}, AudioTransport::Virtual},
                      TransportRow{"Filter", {{"device.class", "filter"}}, AudioTransport::Virtual},
                      TransportRow{"Card", {{"device.class", "sound"}, {"device.bus", "pci"}}, AudioTransport::Other}),
    [](const auto &info) { return std::string(info.param.name); });

class AudioControllerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    SoundServerRouting routing{server};
    ImmediateExecutor reads;
    AudioController controller{routing, reads};
    QList<AudioDevice> switched;

    void SetUp() override
    {
        // Sinks get their index in the order they are added, so Speakers is 0, Headset 1 and the
        // private one 2; the tests rely on these numbers as device ids.
        server->addSink("speakers", "Speakers", {{"device.form_factor", "internal"}});
        server->addSink("headset", "Headset", {{"device.bus", "bluetooth"}});
        server->addSink("app.ferrick.mixer.multiout.7.1", "Ondrel Multi-Output", {{"app.ferrick.mixer.private", "1"}});
        controller.onSwitched = [this](const AudioDevice &d) { switched << d; };
    }
};

TEST_F(AudioControllerTest, ListsSinksWithoutOndrelsOwnAndMarksTheDefault)
{
    controller.refresh();
    ASSERT_EQ(controller.devices().size(), 2);
    // The id is the sink's index as text, while the uid is the sink's name.
    EXPECT_EQ(controller.devices()[0], (AudioDevice{"0", "Speakers", "speakers", true, AudioTransport::Builtin}));
    EXPECT_EQ(controller.devices()[1], (AudioDevice{"1", "Headset", "headset", false, AudioTransport::Bluetooth}));
    EXPECT_EQ(controller.current()->uid, "speakers");
}

TEST_F(AudioControllerTest, SelectSetsTheDefaultSinkAndReportsTheDeviceReadBack)
{
    controller.refresh();
    controller.select(controller.devices()[1]);
    EXPECT_EQ(server->defaultSink, "headset");
    ASSERT_EQ(switched.size(), 1);
    // The device passed to select had isDefault false. The reported one has it true because it
    // comes from a new read after the switch.
    EXPECT_TRUE(switched[0].isDefault);
    EXPECT_EQ(AudioDeviceFormatter::glanceLine(switched[0]), QStringLiteral("\u2192 Headset"));
    EXPECT_EQ(controller.current()->id, "1");
}

TEST_F(AudioControllerTest, SelectDoesNothingForTheCurrentAnUnusableOrAPrivateDevice)
{
    controller.refresh();
    // A device that differs from the current one only in its name is still the current one, so no
    // write is made.
    AudioDevice renamed = controller.devices()[0];
    renamed.name = "Other name";
    controller.select(renamed);
    // Neither "abc" nor the empty id parses as a sink index, so select stops before it reaches the
    // server.
    controller.select(AudioDevice{"abc", "x", "x", false, AudioTransport::Other});
    controller.select(AudioDevice{"", "x", "x", false, AudioTransport::Other});
    // Index 2 does exist on the server, but it belongs to the private sink and must be refused as
    // well.
    controller.select(AudioDevice{"2", "Ondrel Multi-Output", "", false, AudioTransport::Other});
    EXPECT_TRUE(server->calls.isEmpty());
    EXPECT_TRUE(switched.isEmpty());
}

TEST_F(AudioControllerTest, AnUnreachableServerGivesEmptyListsAndRefusesSwitches)
{
    controller.refresh();
    server->reachable = false;
    // A failed read clears the list from the first refresh, so no devices of a lost server stay on
    // show.
    controller.refresh();
    EXPECT_TRUE(controller.devices().isEmpty());
    EXPECT_FALSE(controller.current());
    controller.select(AudioDevice{"1", "Headset", "headset", false, AudioTransport::Bluetooth});
    EXPECT_TRUE(switched.isEmpty());
}

// The server is read on a worker and the answers come back later; what the
// controller shows follows the latest request, never an answer it overtook.
class AudioControllerAnswersTest : public AudioControllerTest
{
protected:
    HeldAnswers held;
    // A second controller over the same routing, whose answers wait in held until a test delivers
    // them.
    AudioController late{routing, held};
    int changes = 0;
    ferrick::core::Subscription watch = late.changed.connect([this] { ++changes; });

    void SetUp() override
    {
        AudioControllerTest::SetUp();
        late.onSwitched = [this](const AudioDevice &d) { switched << d; };
    }
};

TEST_F(AudioControllerAnswersTest, ShowsNothingUntilTheAnswerArrivesThenEachAnswerInTurn)
{
    late.refresh();
    EXPECT_TRUE(late.devices().isEmpty()) << "nothing is read on the caller's thread";
    // The first request has already read speakers and only its answer is held, so changing the
    // default now affects the second request alone.
    server->defaultSink = "headset";
    late.refresh(); // asked while the first is still on its way
    ASSERT_EQ(held.held(), 2);
    held.deliver(0);
    EXPECT_EQ(late.current()->uid, "speakers");
    // A delivered answer leaves the list, so index 0 now means the second request.
    held.deliver(0);
    EXPECT_EQ(late.current()->uid, "headset");
    EXPECT_EQ(changes, 2);
}

TEST_F(AudioControllerAnswersTest, AnAnswerOvertakenByALaterOneIsDropped)
{
    late.refresh();
    held.deliver(0);
    late.refresh(); // reads Speakers as the default …
    late.select(late.devices()[1]); // … then the switch to Headset reads it back
    ASSERT_EQ(held.held(), 2);
    // Delivers the newer answer, that of the select, before the older listing.
    held.deliver(1);
    ASSERT_EQ(switched.size(), 1);
    EXPECT_EQ(switched[0].uid, "headset");
    held.deliver(0);
    EXPECT_EQ(late.current()->uid, "headset") << "the older listing must not bring Speakers back";
    EXPECT_TRUE(late.devices()[1].isDefault);
    // The first refresh and the select each gave one change; the dropped listing gave none.
    EXPECT_EQ(changes, 2);
}

TEST(RouteIndex, ParsesDecimalTokensOnly)
{
    EXPECT_EQ(routeIndex(QString("73")), 73u);
    EXPECT_EQ(routeIndex(QString("+5")), 5u);
    EXPECT_EQ(routeIndex(QString("-0")), 0u);
    EXPECT_EQ(routeIndex(QString("4294967295")), 4294967295u);
    // 4294967296 is one more than 32 bits can hold and is refused instead of wrapping to 0.
    // Spaces, trailing letters and a sign without digits fail too.
    for (const char *bad : {"", "-1", "abc", "4294967296", " 5", "5x", "+"})
        EXPECT_FALSE(routeIndex(QString(bad))) << bad;
    EXPECT_FALSE(routeIndex(std::nullopt));
}

TEST(AudioDeviceFormatterTest, RowLabelMarksTheDefault)
{
    // With an empty name only the mark and its leading space remain.
    EXPECT_EQ(AudioDeviceFormatter::rowLabel({"1", "", "", true, AudioTransport::Other}), QStringLiteral(" \u2713"));
    EXPECT_EQ(AudioDeviceFormatter::rowLabel({"1", "Desk", "", false, AudioTransport::Other}), "Desk");
    EXPECT_EQ(AudioDeviceFormatter::transportIcon(AudioTransport::Usb), "cable.connector");
}

} // namespace
