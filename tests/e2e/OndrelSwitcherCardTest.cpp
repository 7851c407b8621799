// Switcher cards under a compositing manager: a window smaller than the card's
// picture size shows its own opaque pixels on its card, not whatever lies
// behind the switcher. The red and blue fixture windows sit under a green one
// that fills the screen, so a see-through card would show green.
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

// An upper limit for each wait below, not a delay: a wait ends as soon as its condition holds.
constexpr auto deadline = 20s;

/// How many pixels of `image` are `colour`, give or take a little.
int pixelsOf(const QImage &image, QColor colour)
{
    // An image without pixels gives 0, since neither loop runs.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // The comparison adds 0 or 1. Each channel must differ by less than 16, so for Qt::red
            // (255, 0, 0) a pixel of (240, 15, 15) counts and (239, 0, 0) does not. Red blended
            // half and half with green, about (127, 127, 0), does not count either, which is how a
            // see-through card is told from an opaque one.
            n += std::abs(c.red() - colour.red()) < 16 && std::abs(c.green() - colour.green()) < 16
                 && std::abs(c.blue() - colour.blue()) < 16;
        }
    return n;
}

class OndrelSwitcherCard : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.compositor = true;
        // Alt+Tab has to be free for Ondrel to take; with the manager holding it the switcher gets
        // no keys.
        options.windowManagerFreesAltTab = true;
        return options;
    }

    // Starts the fixture program and waits for one of its windows. An empty `title` takes the
    // first managed, viewable window of that process. The result is empty when the program does
    // not start or no window matches in time.
    std::optional<WindowInfo> startWindow(const QStringList &arguments, const QString &title, const QString &log)
    {
        auto program = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), arguments, log);
        if (!program)
            return std::nullopt;
        // Read the pid before the move below, which leaves `program` empty.
        const pid_t pid = program->pid();
        m_fixtures.push_back(std::move(program));
        return windows().waitForWindow(
            [&](const WindowInfo &w) {
                // The pid alone is not enough for a program that opens two windows, so the title
                // picks between them.
                return w.pid == pid && w.isViewable && w.isManaged && (title.isEmpty() || w.title == title);
            },
            deadline);
    }

    std::optional<QJsonObject> waitForReport(const std::function<bool(const QJsonObject &)> &matches)
    {
        return waitForJsonObject(snapshotPath(QStringLiteral("switcher")), matches, deadline);
    }

    // Owns the started programs for the length of the test, so their handles are not destroyed
    // when startWindow returns.
    std::vector<std::unique_ptr<SpawnedProgram>> m_fixtures;
};

TEST_F(OndrelSwitcherCard, ASmallWindowsCardShowsItsOwnOpaquePixels)
{
    // Red and blue documents (400 × 300, under the card's 440), then green over the whole screen.
    const auto red = startWindow({QStringLiteral("--two-windows")}, QStringLiteral("Red document"), QStringLiteral("two"));
    ASSERT_TRUE(red) << windows().describeAll().toStdString();
    const auto green = startWindow({QStringLiteral("--window"), QStringLiteral("--green")}, {}, QStringLiteral("green"));
    ASSERT_TRUE(green) << windows().describeAll().toStdString();
    const QRect screen = windows().screenGeometry();
    // The green window goes to the corner and then takes the screen's size, so that it covers both
    // documents.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(green->id),
                                                          QStringLiteral("0"), QStringLiteral("0")}));
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"),
                             {QStringLiteral("windowsize"), QString::number(green->id), QString::number(screen.width()),
                              QString::number(screen.height())}));
    // With no red left on screen before the switcher opens, red counted later has to come from a
    // card.
    ASSERT_TRUE(windows().waitUntil([&] { return pixelsOf(windows().grabScreen(), Qt::red) == 0; }, deadline))
        << "the red window is still in sight";

    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSwitcherControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    ASSERT_TRUE(answerPermission(QStringLiteral("screenRecording"), true));
    // Drops a report left by an earlier run, so that the waits below cannot match old contents.
    QFile::remove(snapshotPath(QStringLiteral("switcher")));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}});
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["tapInstalled"].toBool(); }))
        << ondrel.standardError().toStdString();

    // The green window covers the centre, so this click lands on it and gives it the keyboard.
    input().clickAt(screen.center());
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == green->id; }, deadline));
    // Alt stays down from here to the end of the test, because letting it go would choose a window
    // and close the cards.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}));
    const auto shown = waitForReport([](const QJsonObject &r) {
        const QJsonArray all = r["items"].toArray();
        // The size is checked first, as begin() + 3 is valid only with three or more items: red,
        // blue and green.
        return r["visible"].toBool() && all.size() >= 3
               && std::all_of(all.begin(), all.begin() + 3, [](const QJsonValue &item) {
                      return item.toObject()["thumbnailState"].toString() == QStringLiteral("live");
                  });
    });
    ASSERT_TRUE(shown) << QJsonDocument(readJsonObject(snapshotPath(QStringLiteral("switcher")))).toJson().toStdString();

    // The only red and blue on screen are the cards' pictures, drawn opaque.
    int redPixels = 0, bluePixels = 0;
    // A "live" report can come before the cards are painted, so the screen is grabbed again until
    // both colours pass. The result is not tested here: the counts live outside the lambda, and
    // the two expectations below report them with their numbers.
    windows().waitUntil(
        [&] {
            const QImage shot = windows().grabScreen();
            redPixels = pixelsOf(shot, Qt::red);
            bluePixels = pixelsOf(shot, Qt::blue);
            return redPixels > 2000 && bluePixels > 2000;
        },
        deadline);
    saveScreenshot(QStringLiteral("cards"));
    EXPECT_GT(redPixels, 2000) << "the red window's card shows what lies behind it";
    EXPECT_GT(bluePixels, 2000) << "the blue window's card shows what lies behind it";
    // Escape comes before the release of Alt, so that the release has no open switcher to choose
    // from.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")}));
}

} // namespace
} // namespace ferrick::e2e
