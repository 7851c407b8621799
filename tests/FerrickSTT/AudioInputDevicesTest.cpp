/*
 * Checks how the sources reported by an audio directory become input devices, which one serves as
 * the system input, and how a stored choice is resolved to a device to open. The listing tests
 * fill a fake directory by hand, so names, channel counts and reachability are under their
 * control; the resolve tests pass a device list straight in. An absent result depends on the call:
 * for a lookup it means no such device, for resolve it means no particular device, so the system
 * default is followed.
 */
#include "FerrickSTT/AudioInputDevices.h"
#include "Platform/fake/FakeAudioSourceDirectory.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;
using ferrick::platform::AudioSourceInfo;
using ferrick::platform::FakeAudioSourceDirectory;

TEST(AudioInputDevices, ListsMicrophonesButNotMonitors)
{
    FakeAudioSourceDirectory directory;
    // Two of the four sources are expected to survive: the first is dropped for its monitor flag,
    // the last for having zero channels.
    directory.list = {
        AudioSourceInfo{"alsa_output.pci.monitor", "Monitor of Speakers", true, 2, 48000, "pci", "internal"},
        AudioSourceInfo{"alsa_input.pci.mic", "Built-in Microphone", false, 2, 48000, "pci", "internal"},
        AudioSourceInfo{"bluez_input.headset", "", false, 1, 16000, "bluetooth", "headset"},
        AudioSourceInfo{"silent", "No channels", false, 0, 48000, "", ""},
    };
    directory.defaultName = "bluez_input.headset";
    const auto devices = AudioInputDevices::all(directory);
    ASSERT_EQ(devices.size(), 2);
    // The three flags read built-in, Bluetooth and default. This source is internal and is not the
    // named default, hence true, false, false.
    EXPECT_EQ(devices[0], (AudioInputDevice{"alsa_input.pci.mic", "Built-in Microphone", true, false, false}));
    // An empty description falls back to the source name, so the id appears twice.
    EXPECT_EQ(devices[1], (AudioInputDevice{"bluez_input.headset", "bluez_input.headset", false, true, true}));
    EXPECT_EQ(AudioInputDevices::nominalSampleRate(directory, "bluez_input.headset"), 16000);
    EXPECT_EQ(AudioInputDevices::nominalSampleRate(directory, "gone"), 0);
    // The lookup also covers sources that the listing leaves out: the monitor is found here
    // although it is missing from devices.
    EXPECT_EQ(AudioInputDevices::deviceID(directory, "alsa_output.pci.monitor"), "alsa_output.pci.monitor");
    EXPECT_EQ(AudioInputDevices::deviceID(directory, "gone"), std::nullopt);

    // The list and the default name stay filled, so the empty results below come from reachability
    // alone.
    directory.reachable = false;
    EXPECT_TRUE(AudioInputDevices::all(directory).isEmpty());
    EXPECT_EQ(AudioInputDevices::defaultInputDeviceID(directory), std::nullopt);
}

// With no input device the server's default source is the speakers' monitor:
// the system input is then the first microphone, or none at all.
TEST(AudioInputDevices, TheSystemInputIsNeverAMonitor)
{
    const AudioSourceInfo monitor{"spk.monitor", "Monitor of Speakers", true, 2, 48000, "", ""};
    const AudioSourceInfo mic{"mic", "Microphone", false, 1, 48000, "", ""};
    const AudioSourceInfo headset{"headset", "Headset", false, 1, 16000, "bluetooth", ""};
    struct Row {
        const char *name;
        QList<AudioSourceInfo> sources;
        std::optional<QString> defaultName;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"default microphone", {monitor, mic, headset}, "headset", "headset"},
        {"monitor as default", {monitor, mic}, "spk.monitor", "mic"},
        {"only a monitor", {monitor}, "spk.monitor", std::nullopt},
        {"no default named", {monitor, headset}, std::nullopt, "headset"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAudioSourceDirectory directory;
        directory.list = row.sources;
        directory.defaultName = row.defaultName;
        EXPECT_EQ(AudioInputDevices::defaultInputDeviceID(directory), row.expected);
    }
}

struct ResolveRow {
    const char *name;
    DictationInputChoice choice;
    bool defaultIsBluetooth;
    bool hasBuiltIn;
    std::optional<QString> expected;
};
void PrintTo(const ResolveRow &row, std::ostream *os) { *os << row.name; }

class AudioInputDevicesResolve : public testing::TestWithParam<ResolveRow> {};

TEST_P(AudioInputDevicesResolve, PicksTheDeviceToOpen)
{
    const ResolveRow row = GetParam();
    QList<AudioInputDevice> devices;
    if (row.hasBuiltIn)
        devices << AudioInputDevice{"builtin", "Built-in", true, false, false};
    // Either the USB device or the headset carries the default flag, and the built-in one does
    // not. A "builtin" result therefore shows a device picked in place of the default.
    devices << AudioInputDevice{"usb", "USB", false, false, !row.defaultIsBluetooth};
    devices << AudioInputDevice{"headset", "Headset", false, true, row.defaultIsBluetooth};
    const auto resolved = AudioInputDevices::resolve(row.choice, devices);
    EXPECT_EQ(resolved ? std::optional<QString>(resolved->id) : std::nullopt, row.expected);
    EXPECT_EQ(AudioInputDevices::resolve(row.choice, {}), std::nullopt);
}

// A device that is gone is treated like the automatic choice: with a Bluetooth default it resolves
// to "builtin", with a wired default to nothing. Automatic also yields nothing when the default is
// Bluetooth but no built-in device exists.
INSTANTIATE_TEST_SUITE_P(
    Rows, AudioInputDevicesResolve,
    testing::Values(
        ResolveRow{"AutomaticAvoidsABluetoothDefault", DictationInputChoice::automatic(), true, true, "builtin"},
        ResolveRow{"AutomaticFollowsAWiredDefault", DictationInputChoice::automatic(), false, true, std::nullopt},
        ResolveRow{"AutomaticWithoutBuiltIn", DictationInputChoice::automatic(), true, false, std::nullopt},
        ResolveRow{"SystemDefaultAlwaysFollows", DictationInputChoice::systemDefault(), true, true, std::nullopt},
        ResolveRow{"BuiltIn", DictationInputChoice::builtIn(), false, true, "builtin"},
        ResolveRow{"BuiltInAbsent", DictationInputChoice::builtIn(), false, false, std::nullopt},
        ResolveRow{"PresentDevice", DictationInputChoice::device("usb"), true, true, "usb"},
        ResolveRow{"UnpluggedDeviceBluetoothDefault", DictationInputChoice::device("gone"), true, true, "builtin"},
        ResolveRow{"UnpluggedDeviceWiredDefault", DictationInputChoice::device("gone"), false, true, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DictationInputChoice, StoredValuesRoundTrip)
{
    // The device id contains a colon, so the raw form must keep such an id whole when it is read
    // back.
    for (const auto &c : {DictationInputChoice::automatic(), DictationInputChoice::systemDefault(),
                          DictationInputChoice::builtIn(), DictationInputChoice::device("alsa_input.usb:1")})
        EXPECT_EQ(DictationInputChoice::fromRaw(c.rawValue()), c);
    EXPECT_EQ(DictationInputChoice::fromRaw("Auto"), std::nullopt);
}
