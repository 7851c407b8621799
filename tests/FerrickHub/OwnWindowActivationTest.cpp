// Ondrel's own windows ask for the keyboard through the process's activation
// service, once the window is there to be activated.
#include "Platform/fake/FakeWindowActivation.h"
#include "Platform/x11/OwnWindowActivation.h"
#include "Platform/x11/QtPanelWindow.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace ferrick::platform {

namespace {

class OwnWindowActivationTest : public ::testing::Test
{
protected:
    void SetUp() override { OwnWindowActivation::setService(m_activation); }
    void TearDown() override { OwnWindowActivation::setService(nullptr); }

    /// Lets the platform deliver what showing a window caused (its exposure).
    static bool settleUntilExposed(QWidget &window)
    {
        for (int turn = 0; turn < 100 && !window.windowHandle()->isExposed(); ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return window.windowHandle()->isExposed();
    }

    std::shared_ptr<FakeWindowActivation> m_activation = std::make_shared<FakeWindowActivation>();
};

TEST_F(OwnWindowActivationTest, AWindowIsAskedForOnceItIsExposedAndAtOnceAfterwards)
{
    QWidget window;
    window.resize(200, 100);
    OwnWindowActivation::activate(window);
    OwnWindowActivation::activate(window); // asked twice before it shows: one request
    EXPECT_TRUE(m_activation->activations.isEmpty());

    window.show();
    ASSERT_TRUE(settleUntilExposed(window));
    EXPECT_EQ(m_activation->activations, QList<quint64>{quint64(window.winId())});

    OwnWindowActivation::activate(window);
    EXPECT_EQ(m_activation->activations.size(), 2);
}

TEST_F(OwnWindowActivationTest, AWindowHiddenBeforeItShowedIsNotAskedFor)
{
    QWidget window;
    window.resize(200, 100);
    OwnWindowActivation::activate(window);
    window.show();
    window.hide();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_activation->activations.isEmpty());
}

// The hub's panel takes the keyboard through the same request, and only
// while it may.
TEST_F(OwnWindowActivationTest, APanelBecomesKeyThroughTheServiceOnlyWhileItAcceptsTheKeyboard)
{
    QtPanelWindow panel([] { return core::Rect{{0, 0}, {1440, 900}}; });
    panel.setFrame({{100, 700}, {300, 200}}, false);
    panel.orderFrontRegardless();
    ASSERT_TRUE(settleUntilExposed(*panel.widget()));

    EXPECT_FALSE(panel.makeKeyWindow());
    EXPECT_TRUE(m_activation->activations.isEmpty());

    panel.setAcceptsKeyboard(true);
    EXPECT_TRUE(panel.makeKeyWindow());
    EXPECT_EQ(m_activation->activations, QList<quint64>{quint64(panel.widget()->winId())});
    EXPECT_FALSE(panel.widget()->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

} // namespace

} // namespace ferrick::platform
