// The notch surface on a real X desktop (Xvfb + openbox + xcompmgr) with a
// simulated 32-point housing on a 1512 × 982 screen: the compact glance sits
// at the top centre, a click expands the panel, Escape and a click elsewhere
// collapse it, and in hover mode resting the pointer opens it.
#include "X11Desktop.h"
#include "BuildTree.h"

#include <QDir>
#include <QImage>

#include <functional>

#include <gtest/gtest.h>

namespace ferrick::hub::testsupport {
namespace {

// Pixel checks compare against this exact colour with no tolerance, so a pixel that equals it
// counts as desktop the panel does not cover.
const QColor backdrop(0x30, 0x50, 0x7a);

QString harnessPath()
{
    return (ferrick::buildtree::binaryDir() + QStringLiteral("/tests/FerrickHub/NotchSurfaceHarness"));
}

// The folder is created on each call, because the harness is handed a full path inside it. mkpath
// also succeeds when the folder already exists.
QString screenshotDir()
{
    const QString dir = (ferrick::buildtree::binaryDir() + QStringLiteral("/notch-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

/// "state compact 576 0 360 58 present" → {"compact", QRect(576, 0, 360, 58)}.
std::pair<QString, QRect> parseState(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    // Index 5 is the last one read, so six parts are enough and a trailing reason such as
    // "present" is ignored. A shorter or empty line gives an empty name and a null rectangle,
    // which then fails the caller's comparison with the expected state.
    if (parts.size() < 6)
        return {};
    return {parts[1], QRect(parts[2].toInt(), parts[3].toInt(), parts[4].toInt(), parts[5].toInt())};
}

class NotchSurfaceX11Test : public ::testing::Test
{
protected:
    // The harness inherits the environment of the fixture's desktop, so the desktop must be up
    // first. The test owns the returned process in a local variable, which is destroyed before the
    // fixture and its desktop.
    std::unique_ptr<LineProcess> startHarness(const QStringList &args = {})
    {
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32x200"));
        auto harness = std::make_unique<LineProcess>(harnessPath(), args, env);
        return harness;
    }

    /// A screenshot once `ready` holds for it (the compositor shows a new
    /// frame shortly after the panel painted), or the last one after 40 tries.
    QImage screenshotWhen(LineProcess &harness, const QString &name, const std::function<bool(const QImage &)> &ready)
    {
        QImage image;
        // There is no sleep here: the round trip to the harness in each attempt sets the pace.
        // Each attempt overwrites the same file, and the caller must check the result, since
        // giving up still returns the last image.
        for (int attempt = 0; attempt < 40; ++attempt) {
            image = screenshot(harness, name);
            if (!image.isNull() && ready(image))
                break;
        }
        return image;
    }

    // Asks the harness to write the image, then waits for its "saved" reply before loading the
    // file, so the load does not race the write. The check is an EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    QImage screenshot(LineProcess &harness, const QString &name)
    {
        const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
        harness.send(QStringLiteral("screenshot ") + path);
        const QString saved = harness.waitForLine(QStringLiteral("saved "));
        EXPECT_TRUE(saved.startsWith(QStringLiteral("saved 1"))) << saved.toStdString();
        return QImage(path);
    }

    X11Desktop desktop;
};

TEST_F(NotchSurfaceX11Test, GlanceAtTopCentreClickExpandsEscapeAndClickAwayCollapse)
{
    ONDREL_REQUIRE_DESKTOP(desktop);
    auto harness = startHarness();
    const auto [presentState, compactRect] = parseState(harness->waitForLine(QStringLiteral("state ")));
    ASSERT_EQ(presentState, QStringLiteral("compact")) << harness->seenLines().join(u'\n').toStdString();
    // Centred means (1512 - 360) / 2 = 576 for the left edge.
    EXPECT_EQ(compactRect, QRect(576, 0, 360, 58)) << "the glance frame, centred and flush with the top";
    const QString ready = harness->waitForLine(QStringLiteral("ready"));
    EXPECT_EQ(ready, QStringLiteral("ready global=1 ewmh=1"));

    // The window manager maps the panel where it asked to be.
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^Ondrel$")}));
    const QImage compact = screenshotWhen(*harness, QStringLiteral("compact"), [](const QImage &image) {
        return image.pixelColor(756, 8) == QColor(Qt::black);
    });
    ASSERT_FALSE(compact.isNull());
    // Checked again because the wait above may have run out of attempts. The glance spans x 576 to
    // 935 and y 0 to 57, so (756, 8) is inside it, while (756, 120) and (300, 20) are outside.
    EXPECT_EQ(compact.pixelColor(756, 8), QColor(Qt::black)) << "the notch body";
    EXPECT_EQ(compact.pixelColor(756, 120), backdrop) << "below the compact glance";
    EXPECT_EQ(compact.pixelColor(300, 20), backdrop) << "beside the compact glance";

    ASSERT_TRUE(desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("756"), QStringLiteral("10"),
                                 QStringLiteral("click"), QStringLiteral("1")}));
    const auto [clickedState, expandedRect] = parseState(harness->waitForLine(QStringLiteral("state ")));
    ASSERT_EQ(clickedState, QStringLiteral("expanded"));
    // Still centred after growing: (1512 - 756) / 2 = 378.
    EXPECT_EQ(expandedRect, QRect(378, 0, 756, 440));
    // Any colour other than the backdrop will do, as y 300 lies below the glance but within the
    // 440-high panel.
    const QImage expanded = screenshotWhen(*harness, QStringLiteral("expanded"), [](const QImage &image) {
        return image.pixelColor(756, 300) != backdrop;
    });
    EXPECT_NE(expanded.pixelColor(756, 300), backdrop) << "the panel covers the middle";
    EXPECT_EQ(expanded.pixelColor(300, 300), backdrop) << "left of the panel";

    // Escape reaches the panel once it holds the keyboard.
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape")}));
    const QString afterEscape = harness->waitForLine(QStringLiteral("state "));
    EXPECT_TRUE(afterEscape.startsWith(QStringLiteral("state compact"))) << afterEscape.toStdString();
    // The last word of a state line gives the cause of the change.
    EXPECT_TRUE(afterEscape.endsWith(QStringLiteral("escape"))) << afterEscape.toStdString();

    // Escape closed the panel, so it has to be opened again before the click elsewhere can be
    // tested.
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("756"), QStringLiteral("10"),
                                 QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(harness->waitForLine(QStringLiteral("state ")).startsWith(QStringLiteral("state expanded")));
    // This point is left of the panel's edge at 378 and below its height of 440.
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("700"),
                                 QStringLiteral("click"), QStringLiteral("1")}));
    const QString afterClickAway = harness->waitForLine(QStringLiteral("state "));
    EXPECT_TRUE(afterClickAway.startsWith(QStringLiteral("state compact"))) << afterClickAway.toStdString();
}

TEST_F(NotchSurfaceX11Test, HoverModeOpensAfterTheDelay)
{
    ONDREL_REQUIRE_DESKTOP(desktop);
    // The pointer is parked away from the glance before the harness starts, so that the later move
    // is what brings it in.
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("600")}));
    auto harness = startHarness({QStringLiteral("--hover")});
    ASSERT_TRUE(harness->waitForLine(QStringLiteral("state ")).startsWith(QStringLiteral("state compact")));
    ASSERT_FALSE(harness->waitForLine(QStringLiteral("ready")).isEmpty());
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^Ondrel$")}));

    // Only a move, with no click, to a point within the 58-high glance. The wait for the next
    // state line spans the hover delay.
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("756"), QStringLiteral("20")}));
    const QString opened = harness->waitForLine(QStringLiteral("state "));
    EXPECT_TRUE(opened.startsWith(QStringLiteral("state expanded"))) << opened.toStdString();
    EXPECT_TRUE(opened.endsWith(QStringLiteral("hover"))) << opened.toStdString();
}

} // namespace
} // namespace ferrick::hub::testsupport
