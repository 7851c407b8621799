/*
 * Checks what happens when a panel loses key status: the loss is logged at once, and the dismiss
 * callback runs one queue turn later unless the panel is key again or the delegate is gone. A
 * hand-driven queue decides when that turn comes, so both sides of it can be inspected. Further
 * tests cover the diagnostic text, which says where the current click landed, and the stack text.
 * Real widgets are used for the click text, since it is made from their titles, geometry and
 * parents.
 */
#include "FerrickHub/PanelResignKeyDelegate.h"

#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace ferrick;
using namespace ferrick::hub;
using Click = PanelResignKeyDelegate::Click;

namespace {

// A panel window with a content frame holding a button that needs key status.
struct PanelWidgets {
    QWidget window;
    // The frame and its button are owned through the parent chain, so destroying the window
    // deletes them; window is declared first because the others are built on it.
    QFrame *content = new QFrame(&window);
    QPushButton *button = new QPushButton(content);

    PanelWidgets()
    {
        window.setWindowTitle(QStringLiteral("Panel"));
        window.setGeometry(0, 0, 200, 100);
        content->setGeometry(0, 0, 100, 50);
        button->setGeometry(10, 10, 30, 20);
        // This dynamic property is what the hit chain reports as needsKey; the frame and the
        // window do not set it and are expected to read false.
        button->setProperty("needsPanelToBecomeKey", true);
        // Hidden views are never hit.
        window.show();
    }

    // Reads the geometry back instead of repeating the numbers from the constructor, so the
    // expected text holds if the window system places or sizes the window differently.
    QString windowFrame() const
    {
        const QRect g = window.geometry();
        return QStringLiteral("frame=%1,%2 %3×%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
};

} // namespace

TEST(PanelResignKeyDelegateClickText, DescribesWhereTheClickWent)
{
    PanelWidgets panel;
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    QWidget bare;

    struct Row {
        const char *name;
        const QWidget *panelWindow;
        std::optional<Click> click;
        QString expected;
    };
    // The last two rows differ by where the point falls. 15,15 lies in the button (x 10 to 40, y
    // 10 to 30), so the chain climbs button, frame, window. 150,80 lies outside the 100×50 frame,
    // so the chain is the window alone.
    const Row rows[] = {
        {"no mouse-down", &panel.window, std::nullopt, QStringLiteral("no current mouse event")},
        {"another window", &panel.window, Click{&other, QPoint(5, 6)},
         QStringLiteral("click in window «Other» at 5,6 — not in this panel")},
        {"no window for the click", &panel.window, Click{nullptr, QPoint(1, 2)},
         QStringLiteral("click in window «none» at 1,2 — not in this panel")},
        {"no panel window", nullptr, Click{&other, QPoint(3, 4)},
         QStringLiteral("click in window «Other» at 3,4 — not in this panel")},
        {"neither window", nullptr, Click{nullptr, QPoint(3, 4)}, QStringLiteral("no current mouse event")},
        {"panel without content", &bare, Click{&bare, QPoint(3, 4)}, QStringLiteral("no current mouse event")},
        {"hit chain from the button up", &panel.window, Click{&panel.window, QPoint(15, 15)},
         QStringLiteral("click at 15,15 in window; hit chain: QPushButton needsKey=true frame=10,10 30×20 ← "
                        "QFrame needsKey=false frame=0,0 100×50 ← QWidget needsKey=false ")
             + panel.windowFrame()},
        {"bare spot of the panel", &panel.window, Click{&panel.window, QPoint(150, 80)},
         QStringLiteral("click at 150,80 in window; hit chain: QWidget needsKey=false ") + panel.windowFrame()},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PanelResignKeyDelegate::clickText(row.panelWindow, row.click).toStdString(), row.expected.toStdString())
            << row.name;
}

class PanelResignKeyDelegateTest : public ::testing::Test
{
protected:
    platform::ManualClock clock;
    // Built on clock, so clock has to be declared before it.
    platform::ManualMainQueue queue{clock};
    platform::CaptureLogSink::Installed log;
    platform::FakePanelWindow panel;
    bool keyAgain = false;
    int resigns = 0;

    std::unique_ptr<PanelResignKeyDelegate> makeDelegate()
    {
        // The key check reads keyAgain when it is called, so a test can change the answer between
        // the loss and the queued turn.
        auto delegate = std::make_unique<PanelResignKeyDelegate>(
            queue, [this] { ++resigns; }, [this](const platform::PanelWindow &) { return keyAgain; });
        delegate->attach(panel);
        return delegate;
    }
};

TEST_F(PanelResignKeyDelegateTest, ALastingLossCallsOnceOneTurnLater)
{
    auto delegate = makeDelegate();
    // Fires the callback that attach put on the fake panel, the way a real loss would arrive.
    panel.onResignKey();
    EXPECT_EQ(resigns, 0) << "not before the turn";
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("windowDidResignKey fired — first responder")));
    queue.runPending();
    EXPECT_EQ(resigns, 1);
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice,
                              QStringLiteral("windowDidResignKey — one turn later key is held by")));
    // A second run finds nothing left to do: one loss gives one call.
    queue.runPending();
    EXPECT_EQ(resigns, 1);
}

TEST_F(PanelResignKeyDelegateTest, KeyAgainOrReleasedMeansNoCall)
{
    auto delegate = makeDelegate();
    panel.onResignKey();
    keyAgain = true;
    queue.runPending();
    EXPECT_EQ(resigns, 0) << "key again within the turn";

    keyAgain = false;
    panel.onResignKey();
    // Destroyed with its check still queued; running the queue must neither count a resign nor
    // touch the deleted delegate.
    delegate.reset();
    queue.runPending();
    EXPECT_EQ(resigns, 0) << "the delegate went before the turn";
}

TEST_F(PanelResignKeyDelegateTest, LogNamesTheClickInAnotherWindow)
{
    auto delegate = makeDelegate();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(100, 100);
    other.show();
    // The press is current until the event loop turns, as when it causes the loss.
    QTest::mousePress(&other, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    ASSERT_TRUE(PanelResignKeyDelegate::currentClick().has_value());
    // Called directly, with no event processing since the press, because the click counts as
    // current only until the loop turns.
    delegate->windowDidResignKey();
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice,
                              QStringLiteral("click in window «Other» at 7,8 — not in this panel")))
        << log->messages().join('\n').toStdString();
    QTest::mouseRelease(&other, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));

    QCoreApplication::processEvents();
    EXPECT_FALSE(PanelResignKeyDelegate::currentClick().has_value()) << "no longer current after the turn";
}

TEST(PanelResignKeyDelegateStack, AtMostSixteenFramesWithoutTheHandler)
{
    const QString stack = PanelResignKeyDelegate::stackText();
    // Frames are joined by arrows, so the number of pieces after the split is the number of
    // frames.
    EXPECT_LE(stack.split(QStringLiteral(" ← ")).size(), 16);
    EXPECT_FALSE(stack.contains(QStringLiteral("stackText")));
}
