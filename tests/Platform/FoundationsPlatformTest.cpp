#include "Platform/fake/FakeUrlOpener.h"
#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"
#include "Platform/xdg/XdgUrlOpener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace ferrick::platform;

namespace {

/// Runs the event loop until `done` holds or a generous deadline passes.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

} // namespace

TEST(XdgUrlOpenerTest, PassesTheURLAsOneArgumentWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    const QString script = writeScript(dir, QStringLiteral("opener"),
                                       "printf '%s\\n' \"$#\" \"$1\" > \"" + QFile::encodeName(out) + ".tmp\"\n"
                                       "mv \"" + QFile::encodeName(out) + ".tmp\" \"" + QFile::encodeName(out) + "\"\n");
    XdgUrlOpener opener(script);
    const QUrl url(QStringLiteral("mailto:help@ferrick.app?subject=a%20b%3B%24(touch%20x)&body=%60id%60"));
    ASSERT_TRUE(opener.open(url));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "1\n" + url.toEncoded() + "\n");
}

TEST(XdgUrlOpenerTest, RefusesURLsWithoutSchemeAndReportsMissingOpener)
{
    XdgUrlOpener opener(QStringLiteral("/nonexistent/ondrel-opener"));
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://ferrick.app"))));
    XdgUrlOpener real;
    EXPECT_FALSE(real.open(QUrl(QStringLiteral("-n"))));
    EXPECT_FALSE(real.open(QUrl()));

    FakeUrlOpener fake;
    EXPECT_TRUE(fake.open(QUrl(QStringLiteral("mailto:a@b.c"))));
    EXPECT_FALSE(fake.open(QUrl(QStringLiteral("relative/path"))));
    EXPECT_EQ(fake.opened(), QList<QUrl>{QUrl(QStringLiteral("mailto:a@b.c"))});
}

class GSettingsAccessibilityDisplayOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        events = dir.filePath(QStringLiteral("events"));
        start = dir.filePath(QStringLiteral("start"));
        QFile(events).open(QIODevice::WriteOnly);
        script = writeScript(dir, QStringLiteral("gsettings"),
                             "dir=$(dirname \"$0\")\n"
                             "[ \"$2 $3\" = 'org.gnome.desktop.interface enable-animations' ] || exit 1\n"
                             "case \"$1\" in\n"
                             "  get) [ -f \"$dir/start\" ] || exit 1; cat \"$dir/start\" ;;\n"
                             "  monitor) exec tail -n +1 -F \"$dir/events\" 2>/dev/null ;;\n"
                             "  *) exit 1 ;;\n"
                             "esac\n");
    }

    QTemporaryDir dir;
    QString events;
    QString start;
    QString script;
};

TEST_F(GSettingsAccessibilityDisplayOptionsTest, ReadsStartValueAndFollowsChanges)
{
    append(start, "false\n");
    GSettingsAccessibilityDisplayOptions options(script);
    int changes = 0;
    auto sub = options.observeChanges([&] { ++changes; });
    EXPECT_TRUE(options.isMonitoring());
    ASSERT_TRUE(waitUntil([&] { return options.reduceMotion(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(options.reduceTransparency());

    append(events, "enable-animations: true\n");
    ASSERT_TRUE(waitUntil([&] { return !options.reduceMotion(); }));
    append(events, "other-key: false\nenable-animations: maybe\nenable-animations: false\n");
    ASSERT_TRUE(waitUntil([&] { return options.reduceMotion(); }));
    EXPECT_EQ(changes, 3);
}

TEST_F(GSettingsAccessibilityDisplayOptionsTest, MissingToolOrSchemaReportsNoSetting)
{
    GSettingsAccessibilityDisplayOptions missing(dir.filePath(QStringLiteral("no-such-tool")));
    EXPECT_FALSE(missing.isMonitoring());
    EXPECT_FALSE(missing.reduceMotion());

    GSettingsAccessibilityDisplayOptions notOnPath(QStringLiteral("ondrel-no-such-gsettings"));
    EXPECT_FALSE(notOnPath.isMonitoring());

    // No start file: `get` fails as it does for a missing key; the setting
    // reads off until the monitor reports one.
    GSettingsAccessibilityDisplayOptions failing(script);
    EXPECT_FALSE(failing.reduceMotion());
    append(events, "enable-animations: false\n");
    EXPECT_TRUE(waitUntil([&] { return failing.reduceMotion(); }));
}
