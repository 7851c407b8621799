// The layouts over a real keymap whose last group is the locale's layout the
// desktop adds after the person's own sources (GNOME Shell does), with the
// desktop's sources key set in a private GSettings store: each source is
// listed once, the cycle visits only those, and a change of the key while
// running is followed.
#include "FerrickKeyboard/KeyboardController.h"

#include "Platform/gnome/GSettingsKeyWatch.h"
#include "Platform/x11/XkbLayoutSwitcher.h"

#include "EnvironmentGuard.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

using namespace ferrick;
using platform::KeyboardLayout;
using platform::XkbLayoutSwitcher;

namespace {

const QString schema = QStringLiteral("org.gnome.desktop.input-sources");

bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool waitUntil(const std::function<bool()> &done, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

std::vector<QString> ids(const std::vector<KeyboardLayout> &layouts)
{
    std::vector<QString> result;
    for (const KeyboardLayout &layout : layouts)
        result.push_back(layout.id);
    return result;
}

TEST(DesktopSourcesTest, EachSourceIsListedOnceAndTheCycleStaysWithinThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    testsupport::XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    testsupport::EnvironmentGuard environment;
    environment.set("GSETTINGS_BACKEND", QByteArrayLiteral("keyfile"));
    environment.set("XDG_CONFIG_HOME", home.path().toUtf8());
    QProcessEnvironment tools = QProcessEnvironment::systemEnvironment();
    tools.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.displayName()));
    const auto setSources = [&](const QString &value) {
        return run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("sources"), value}, tools);
    };
    if (!run(QStringLiteral("gsettings"), {QStringLiteral("list-keys"), schema}, tools))
        GTEST_SKIP() << "the desktop's input-sources schema is not installed";
    // The person's sources, an input method among them; the keymap repeats the first as the locale's group.
    ASSERT_TRUE(setSources(QStringLiteral("[('xkb', 'us'), ('ibus', 'anthy'), ('xkb', 'ru+mac')]")));
    ASSERT_TRUE(run(QStringLiteral("setxkbmap"),
                    {QStringLiteral("-layout"), QStringLiteral("us,ru,us"), QStringLiteral("-variant"),
                     QStringLiteral(",mac,")},
                    tools));

    auto sources = std::make_shared<platform::GSettingsKeyWatch>(schema, QStringLiteral("sources"));
    XkbLayoutSwitcher switcher(server.displayName(), sources);
    ASSERT_TRUE(switcher.isAvailable());
    keyboard::KeyboardController controller(switcher);
    controller.refresh();
    // The key's value arrives a little after start; the list follows it by itself.
    ASSERT_TRUE(waitUntil([&] { return controller.layouts().size() == 2; })) << controller.layouts().size();
    EXPECT_EQ(ids(controller.layouts()), (std::vector<QString>{QStringLiteral("us"), QStringLiteral("ru(mac)")}));

    // The locale's group locked elsewhere counts as the source it repeats.
    Display *display = XOpenDisplay(server.displayName().constData());
    ASSERT_NE(display, nullptr);
    XkbLockGroup(display, XkbUseCoreKbd, 2);
    XSync(display, False);
    XCloseDisplay(display);
    ASSERT_EQ(switcher.current().value_or(KeyboardLayout{}).id, QStringLiteral("us"));

    // The cycle from there: ru, us, ru … never the extra group.
    controller.refresh();
    std::vector<QString> visited;
    for (int i = 0; i < 4; ++i) {
        controller.cycle();
        visited.push_back(switcher.current().value_or(KeyboardLayout{}).id);
    }
    EXPECT_EQ(visited, (std::vector<QString>{QStringLiteral("ru(mac)"), QStringLiteral("us"), QStringLiteral("ru(mac)"),
                                             QStringLiteral("us")}));

    // The person adds a source the keymap does not hold: it is left out; they drop ru: only us is left.
    // The key's monitor is a program of its own that may not be listening yet
    // when the start value has come: a change it missed is made again.
    bool followed = false;
    for (int attempt = 0; attempt < 10 && !followed; ++attempt) {
        if (attempt > 0)
            ASSERT_TRUE(setSources(QStringLiteral("[('xkb', 'us'), ('xkb', 'ru+mac')]")));
        ASSERT_TRUE(setSources(QStringLiteral("[('xkb', 'us'), ('xkb', 'de')]")));
        followed = waitUntil([&] { return controller.layouts().size() == 1; }, 2000);
    }
    EXPECT_TRUE(followed) << controller.layouts().size();
    EXPECT_FALSE(switcher.select(QStringLiteral("ru(mac)"))) << "no source of the person's";
}

TEST(DesktopSourcesTest, SourcesValuesGiveTheLayoutIDs)
{
    struct Row {
        const char *text;
        std::optional<std::vector<QString>> ids;
    };
    const Row rows[] = {
        {"[('xkb', 'us'), ('xkb', 'ru+mac')]", std::vector<QString>{QStringLiteral("us"), QStringLiteral("ru(mac)")}},
        {"[('ibus', 'anthy'), ('xkb', 'de')]\n", std::vector<QString>{QStringLiteral("de")}},
        {"@a(ss) []", std::vector<QString>{}},
        {"", std::nullopt},
        {"'us'", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(XkbLayoutSwitcher::gnomeSourceIDs(row.text), row.ids) << row.text;
}

} // namespace
