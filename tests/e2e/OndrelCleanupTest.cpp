// The clean-up of dictated text in the running Ondrel, by a language model
// service on this computer (a small stand-in here, on loopback): a rewrite
// is what lands in the text field; a service that never answers leaves the
// recognised words after the deadline and counts in the breaker; a reply
// that strays from what was said is refused and the recognised words land.
// With no service answering, the settings switch is off and disabled and its
// caption says what is needed; with one, it can be used.
#include "LocalModelServer.h"

#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SpeechCase.h"
#include "TargetPaths.h"
#include "WhisperTestModel.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;
/// The AT-SPI state of a control that can be used.
constexpr int enabledState = 8;
const QString switchName = QStringLiteral("Clean up dictation with a local language model");

class OndrelCleanup : public SpeechCase<PrivateDesktopTest>
{
protected:
    void SetUp() override { setUpSpokenCase(false); }

    void TearDown() override
    {
        m_a11y.reset();
        m_bus.reset();
        SpeechCase<PrivateDesktopTest>::TearDown();
    }

    /// Ondrel with the clean-up asking the service at `address`, and the
    /// generated speech model when `withModel`.
    pid_t startOndrelWith(const QString &address, bool withModel, QMap<QString, QString> environment = {})
    {
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.stt.cleanupEndpoint"), QStringLiteral("-string"), address));
        if (withModel)
            EXPECT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                                     whispertest::modelPath()));
        const pid_t pid = startSpeakingOndrel(environment);
        EXPECT_TRUE(windows().waitUntil([this] { return sttStatus() == QStringLiteral("idle"); }, deadline));
        return pid;
    }

    QString sttStatus() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString(); }
    QString fixtureOutput() { return desktop().logsPath() + QStringLiteral("/paste-fixture.out"); }

    /// The paste fixture's editor, with the keyboard.
    void startEditor()
    {
        QString error;
        m_editor = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {QStringLiteral("--editor")},
                                          QStringLiteral("paste-fixture"), {}, &error);
        ASSERT_TRUE(m_editor) << error.toStdString();
        const pid_t pid = m_editor->pid();
        const auto window =
            windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline);
        ASSERT_TRUE(window) << windows().describeAll().toStdString();
        input().clickAt(window->geometry.center());
        ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline));
    }

    /// Dictates the spoken words with the shortcut into the editor; the
    /// editor's text once it holds the generated model's "hello world" in any
    /// letter case.
    QString dictate()
    {
        // The shortcut is taken by a launch step that can come after the
        // status is first written: a press before it is lost, so press again
        // while no recording started.
        bool recording = false;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!recording && std::chrono::steady_clock::now() < end) {
            EXPECT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
            recording = windows().waitUntil([this] { return sttStatus() == QStringLiteral("recording"); }, 10s);
        }
        EXPECT_TRUE(recording);
        // Twice: a microphone that starts silent is restarted once, and the
        // words played meanwhile are not heard.
        EXPECT_TRUE(m_pulse.play(m_speech));
        EXPECT_TRUE(m_pulse.play(m_speech));
        EXPECT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
        m_stopped = std::chrono::steady_clock::now();
        const auto landed = waitForLineInFile(
            fixtureOutput(),
            [](const QString &line) {
                return line.startsWith(QStringLiteral("text "))
                    && line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive);
            },
            deadline + 10s);
        EXPECT_TRUE(landed) << readFileLines(fixtureOutput()).join(u'|').toStdString();
        m_landedAfter = std::chrono::steady_clock::now() - m_stopped;
        return landed ? landed->mid(5) : QString();
    }

    /// Opens the Dictation tab, readable as a screen reader reads it (without
    /// a model the dictation shortcut opens it), and returns the panel.
    std::optional<WindowInfo> openDictationTabReadably(pid_t pid)
    {
        const auto isPanel = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; };
        std::optional<WindowInfo> panel;
        // The shortcut is taken by a launch step that can come after the
        // status is first written: press again while no panel came.
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!panel && std::chrono::steady_clock::now() < end) {
            EXPECT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
            panel = windows().waitForWindow(isPanel, 10s);
        }
        return panel;
    }

    /// The clean-up switch that shows, once found.
    std::optional<AccessibleRef> cleanupSwitch()
    {
        return m_a11y->waitForNamed(switchName, deadline,
                                    [this](const AccessibleRef &ref) { return m_a11y->hasState(ref, AccessibleTree::showingState); });
    }

    std::chrono::steady_clock::time_point m_stopped;
    /// From the stop to the words in the editor, in the last dictate().
    std::chrono::steady_clock::duration m_landedAfter {};
    std::unique_ptr<SpawnedProgram> m_editor;
    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_a11y;
};

} // namespace

TEST_F(OndrelCleanup, TheLocalModelsRewriteIsWhatLands)
{
    LocalModelServer server(LocalModelServer::Behaviour::Capitalise);
    ASSERT_TRUE(server.isRunning());
    startOndrelWith(server.address(), true);
    ASSERT_FALSE(HasFailure());
    startEditor();
    ASSERT_FALSE(HasFailure());

    const QString landed = dictate();
    EXPECT_TRUE(landed.contains(QStringLiteral("HELLO WORLD"))) << landed.toStdString();
    // The service was sent the recognised words with the bundled instructions.
    ASSERT_FALSE(server.transcripts().isEmpty());
    EXPECT_TRUE(server.transcripts().first().contains(QStringLiteral("hello world"), Qt::CaseInsensitive));
    EXPECT_TRUE(server.instructions().startsWith(QStringLiteral("You tidy the transcript"))) << server.instructions().toStdString();
}

TEST_F(OndrelCleanup, AServiceThatNeverAnswersLeavesTheRecognisedWordsAfterTheDeadline)
{
    LocalModelServer server(LocalModelServer::Behaviour::Hang);
    ASSERT_TRUE(server.isRunning());
    startOndrelWith(server.address(), true);
    ASSERT_FALSE(HasFailure());
    startEditor();
    ASSERT_FALSE(HasFailure());

    const QString landed = dictate();
    EXPECT_FALSE(landed.contains(QStringLiteral("HELLO WORLD"))) << landed.toStdString();
    // The words waited out the deadline, and the breaker counts it.
    EXPECT_GE(m_landedAfter, 8s);
    EXPECT_EQ(server.transcripts().size(), 1);
    EXPECT_TRUE(windows().waitUntil(
        [this] { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("cleanupTimeoutsInARow")).toInt() == 1; },
        deadline))
        << QJsonDocument(readSnapshot(QStringLiteral("stt"))).toJson().toStdString();
}

TEST_F(OndrelCleanup, AReplyThatStraysFromWhatWasSaidIsRefused)
{
    LocalModelServer server(LocalModelServer::Behaviour::Chat);
    ASSERT_TRUE(server.isRunning());
    startOndrelWith(server.address(), true);
    ASSERT_FALSE(HasFailure());
    startEditor();
    ASSERT_FALSE(HasFailure());

    const QString landed = dictate();
    EXPECT_FALSE(landed.contains(QStringLiteral("sorry"), Qt::CaseInsensitive)) << landed.toStdString();
    EXPECT_EQ(server.transcripts().size(), 1);
}

/// With a service answering (true) or none (false).
class OndrelCleanupSwitch : public OndrelCleanup, public ::testing::WithParamInterface<bool>
{
};

TEST_P(OndrelCleanupSwitch, TheSwitchCanBeUsedOnlyWhileAServiceAnswers)
{
    const bool served = GetParam();
    m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
    if (m_bus->lacksProgram())
        GTEST_SKIP() << m_bus->failure().toStdString();
    ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();

    std::optional<LocalModelServer> server;
    QString address;
    if (served) {
        server.emplace(LocalModelServer::Behaviour::Capitalise);
        ASSERT_TRUE(server->isRunning());
        address = server->address();
    } else {
        // A port that was just free: nothing answers there.
        httplib::Server probe;
        address = QStringLiteral("http://127.0.0.1:%1").arg(probe.bind_to_any_port("127.0.0.1"));
    }
    // Without a speech model the dictation shortcut opens the Dictation tab.
    runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"), {QStringLiteral("delete"), QStringLiteral("FKTestSTTModelPath")});
    const pid_t pid = startOndrelWith(address, false, {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
    ASSERT_FALSE(HasFailure());
    const std::optional<WindowInfo> panel = openDictationTabReadably(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    m_a11y = std::make_unique<AccessibleTree>(m_bus->address(), pid);
    ASSERT_TRUE(m_a11y->isConnected());

    // The page first shows what is known and follows the service's answer.
    std::optional<AccessibleRef> control;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            control = cleanupSwitch();
            return control && m_a11y->hasState(*control, enabledState) == served;
        },
        deadline))
        << "the switch did not become " << (served ? "usable" : "disabled");
    const std::optional<AccessibleRef> row = m_a11y->waitForNamed(QStringLiteral("Clean up dictation"), deadline);
    ASSERT_TRUE(row);
    const QString caption = m_a11y->property(*row, QStringLiteral("Description"));
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Tidies punctuation and spelling"))) << caption.toStdString();
    EXPECT_EQ(caption.contains(QStringLiteral("Needs a local model service with a model loaded")), !served)
        << caption.toStdString();

    // Scrolled into view for the picture (the panel may have grown since it was first seen).
    const auto panelNow = [&] {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, 5s);
    };
    const auto inView = [&] {
        const std::optional<WindowInfo> now = panelNow();
        control = cleanupSwitch();
        const std::optional<QRect> where = control ? m_a11y->extents(*control) : std::nullopt;
        return now && where && now->geometry.adjusted(0, 60, 0, -60).contains(where->center());
    };
    for (int step = 0; step < 40 && !inView(); ++step) {
        if (const std::optional<WindowInfo> now = panelNow()) {
            input().moveTo(now->geometry.center());
            input().click(DesktopInput::Button::WheelDown);
            windows().waitUntilStill(now->geometry, 5s);
        }
    }
    EXPECT_TRUE(inView());
    saveScreenshot(served ? QStringLiteral("cleanup-switch-usable") : QStringLiteral("cleanup-switch-disabled"));
}

INSTANTIATE_TEST_SUITE_P(Service, OndrelCleanupSwitch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Answering") : std::string("None");
                         });

} // namespace ferrick::e2e
