#include "Platform/SnapshotWriter.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchTestChannel.h"

#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/FakeLayoutSwitcher.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace ferrick;
using namespace ferrick::autoswitch;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

struct ParseCase {
    const char *name;
    QMap<QString, QString> info;
    std::optional<AutoSwitchTestControl::Command> command;
};

class AutoSwitchCommandParseTest : public testing::TestWithParam<ParseCase>
{};

TEST_P(AutoSwitchCommandParseTest, ReadsOnlyWellFormedCommands)
{
    EXPECT_EQ(AutoSwitchTestControl::parse(GetParam().info), GetParam().command);
}

using namespace AutoSwitchTestControl;
INSTANTIATE_TEST_SUITE_P(
    Rows, AutoSwitchCommandParseTest,
    testing::Values(ParseCase{"Reset", {{u("cmd"), u("reset")}}, Reset{}},
                    ParseCase{"Type", {{u("cmd"), u("type")}, {u("text"), u("ghbdtn ")}}, Type{u("ghbdtn ")}},
                    ParseCase{"TypeWithoutText", {{u("cmd"), u("type")}, {u("text"), u("")}}, std::nullopt},
                    ParseCase{"EnabledTrue", {{u("cmd"), u("setEnabled")}, {u("value"), u("true")}}, SetEnabled{true}},
                    ParseCase{"TypoFixFalse", {{u("cmd"), u("setTypoFixEnabled")}, {u("value"), u("false")}},
                              SetTypoFixEnabled{false}},
                    ParseCase{"ValueNotExact", {{u("cmd"), u("setEnabled")}, {u("value"), u("TRUE")}}, std::nullopt},
                    ParseCase{"NoCmd", {{u("text"), u("x")}}, std::nullopt},
                    ParseCase{"OtherCmd", {{u("cmd"), u("explode")}}, std::nullopt}),
    [](const testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

struct ChannelFixture {
    ChannelFixture()
        : switcher({{u("us"), u("English (US)")}, {u("ru"), u("Russian")}}, u("us"))
    {
        defaults.setValue(AutoSwitchTestControl::defaultsKey, true);
        keyboard.refresh();
        controller = std::make_unique<AutoSwitchController>(
            AutoSwitchController::Services{tee, keyboard, counter, defaults, queue, [] { return 100.0; },
                                           [] { return qint32(0); },
                                           [](const QString &word, LayoutLanguage language) {
                                               return language == LayoutLanguage::ru && word == u("привет");
                                           }},
            WrongLayoutHeuristic::standard());
        channel = AutoSwitchTestChannel::make(true, defaults, center, *controller, tee, counter, [] { return 5.0; },
                                              dir.filePath(u("snapshot.json")));
    }
    QJsonObject readSnapshot() const
    {
        (void)ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20));
        QFile file(dir.filePath(u("snapshot.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    void command(const QMap<QString, QString> &info)
    {
        center.post(u("app.ferrick.test.autoswitch.command"), info);
    }

    QTemporaryDir dir;
    platform::FakeLayoutSwitcher switcher;
    keyboard::KeyboardController keyboard{switcher};
    FakeKeystrokeObserver tap;
    TeeKeystrokeObserver tee{tap};
    FakeSyntheticInput injector{true};
    CountingSyntheticInput counter{injector};
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::FakeDistributedNotificationCenter center;
    std::unique_ptr<AutoSwitchController> controller;
    std::unique_ptr<AutoSwitchTestChannel> channel;
};

TEST(AutoSwitchTestChannelTest, ExistsOnlyArmedInABuildWithChannels)
{
    ChannelFixture f;
    EXPECT_NE(f.channel, nullptr);
    EXPECT_EQ(AutoSwitchTestChannel::make(false, f.defaults, f.center, *f.controller, f.tee, f.counter, {}), nullptr);
    platform::MemoryDefaultsStore unarmed;
    EXPECT_EQ(AutoSwitchTestChannel::make(true, unarmed, f.center, *f.controller, f.tee, f.counter, {}), nullptr);
}

TEST(AutoSwitchTestChannelTest, TypedWordIsRewrittenAndCountedApartFromThePersonsKeys)
{
    ChannelFixture f;
    const QJsonObject initial = f.readSnapshot();
    EXPECT_EQ(initial.value(u("enabled")), false);
    EXPECT_EQ(initial.value(u("rewriteCount")), 0);
    EXPECT_EQ(initial.value(u("timestamp")), 5.0);

    f.command({{u("cmd"), u("setEnabled")}, {u("value"), u("true")}});
    f.command({{u("cmd"), u("setTypoFixEnabled")}, {u("value"), u("true")}});
    EXPECT_TRUE(f.tap.isRunning);
    f.tap.type(u("hello "));
    f.command({{u("cmd"), u("type")}, {u("text"), u("ghbdtn ")}});
    QJsonObject snapshot = f.readSnapshot();
    EXPECT_EQ(snapshot.value(u("enabled")), true);
    EXPECT_EQ(snapshot.value(u("typoFixEnabled")), true);
    EXPECT_EQ(snapshot.value(u("rewriteCount")), 1);
    EXPECT_EQ(snapshot.value(u("lastBackspaces")), 7);
    EXPECT_EQ(snapshot.value(u("lastInsert")), u("привет "));
    EXPECT_EQ(snapshot.value(u("lastRewrite")), u("7 backspaces, then \"привет \""));
    EXPECT_EQ(snapshot.value(u("keysFromTap")), 6);
    EXPECT_EQ(f.switcher.currentID, u("ru"));

    // An unparseable command leaves the snapshot as it was.
    f.command({{u("cmd"), u("reset")}});
    const QByteArray before = QJsonDocument(f.readSnapshot()).toJson();
    f.command({{u("cmd"), u("setEnabled")}, {u("value"), u("yes")}});
    EXPECT_EQ(QJsonDocument(f.readSnapshot()).toJson(), before);
    snapshot = f.readSnapshot();
    EXPECT_EQ(snapshot.value(u("rewriteCount")), 0);
    EXPECT_EQ(snapshot.value(u("lastBackspaces")), 0);
    EXPECT_EQ(snapshot.value(u("keysFromTap")), 0);
    EXPECT_EQ(snapshot.value(u("lastInsert")), u(""));
}

} // namespace
