#include "FerrickKeyboardAutoSwitch/TapKeystrokeObserver.h"

#include "Platform/KeystrokeTap.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::autoswitch;

namespace {

/// A tap whose presses the test makes.
class ScriptedTap final : public platform::KeystrokeTap
{
public:
    bool start(std::function<void(const platform::TappedKey &)> onKey, std::function<void()> onPointerPress) override
    {
        m_onKey = std::move(onKey);
        m_onPointer = std::move(onPointerPress);
        return true;
    }
    void stop() override { m_onKey = nullptr; }

    /// Keys pressed while the tap is stopped are not recorded.
    void type(const QString &text)
    {
        for (const QChar c : text)
            if (m_onKey)
                m_onKey(platform::TappedKey{QString(c), 0, {}});
    }
    bool isRunning() const { return static_cast<bool>(m_onKey); }
    void click() { m_onPointer(); }

private:
    std::function<void(const platform::TappedKey &)> m_onKey;
    std::function<void()> m_onPointer;
};

class TapKeystrokeObserverTest : public ::testing::Test
{
protected:
    TapKeystrokeObserverTest()
    {
        observer.setOnKey([this](const KeyEvent &e) { seen.push_back(e); });
        observer.start();
    }

    QString seenText() const
    {
        QString text;
        for (const KeyEvent &e : seen)
            text += e.character.value_or(QString());
        return text;
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    ScriptedTap tap;
    bool inPassword = false;
    TapKeystrokeObserver observer{{tap, queue, [] { return true; }, [] { return FrontTarget{42, {}, {}}; },
                                   [this] { return inPassword; }}};
    std::vector<KeyEvent> seen;
};

TEST_F(TapKeystrokeObserverTest, KeysTypedIntoAPasswordFieldAreNeverCollected)
{
    tap.type(QStringLiteral("ab"));
    inPassword = true;
    tap.type(QStringLiteral("secret"));
    inPassword = false;
    tap.type(QStringLiteral("cd"));

    EXPECT_EQ(seenText(), QStringLiteral("abcd"));
    ASSERT_EQ(seen.size(), 4u);
    // The word before the password field and the one after are never one word.
    EXPECT_EQ(seen[0].focusGeneration, seen[1].focusGeneration);
    EXPECT_NE(seen[1].focusGeneration, seen[2].focusGeneration);
    EXPECT_EQ(seen[2].focusGeneration, seen[3].focusGeneration);
}

TEST_F(TapKeystrokeObserverTest, APointerPressStartsANewFocusGenerationAndKeysCarryTheFrontProgram)
{
    tap.type(QStringLiteral("a"));
    tap.click();
    tap.type(QStringLiteral("b"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].focusGeneration, seen[1].focusGeneration);
    EXPECT_EQ(seen[1].frontmostPID, 42);
    EXPECT_TRUE(seen[1].isHighRiskTarget) << "a program without a desktop entry is high risk";
}

// The Permissions tab takes the grant back while keys are recorded: the tap
// stops at once, not at the next start, and starts again once it is given back.
TEST(TapKeystrokeObserverGrantTest, AWithdrawnGrantStopsTheRecordingAtOnce)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    ScriptedTap tap;
    bool granted = true;
    core::Signal<> grantsChanged;
    TapKeystrokeObserver observer{{tap, queue, [&] { return granted; }, [] { return FrontTarget{}; }, {},
                                   [&](std::function<void()> changed) { return grantsChanged.connect(changed); }}};
    QString seen;
    observer.setOnKey([&](const KeyEvent &e) { seen += e.character.value_or(QString()); });
    observer.start();
    tap.type(QStringLiteral("ab"));
    ASSERT_TRUE(observer.isListening());

    granted = false;
    grantsChanged.emit();
    EXPECT_FALSE(observer.isListening());
    EXPECT_FALSE(tap.isRunning());
    tap.type(QStringLiteral("cd"));
    queue.advance(5);
    EXPECT_FALSE(tap.isRunning()) << "the retry must not start it while the grant is away";

    granted = true;
    grantsChanged.emit();
    EXPECT_TRUE(observer.isListening());
    tap.type(QStringLiteral("ef"));
    EXPECT_EQ(seen, QStringLiteral("abef"));

    observer.stop();
    granted = false;
    grantsChanged.emit();
    EXPECT_FALSE(tap.isRunning());
}

} // namespace
