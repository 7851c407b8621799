// The resident Whisper engine over a scripted server, and the real
// whisper-server of the application folder on the generated model.

#include "FerrickSTT/ParakeetSlicing.h"
#include "FerrickSTT/ProcessWhisperServer.h"
#include "FerrickSTT/WhisperResidentEngine.h"

#include "FerrickSTT/WhisperTestModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <mutex>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

/// A server that answers from a script and records what it was asked.
class ScriptedServer final : public WhisperServing
{
public:
    // Set to false to script a server that never comes up. The wait then also clears alive, which
    // is what makes diagnostics() return "exit 1".
    bool ready = true;
    bool portLost = false;
    std::deque<WhisperServerReply> replies;
    std::vector<double> timeouts;
    bool alive = true;
    int terminations = 0;

    bool isAlive() const override { return alive; }
    bool waitUntilReady(double) override
    {
        if (!ready)
            alive = false;
        return ready;
    }
    WhisperServerReply infer(const QByteArray &, const QString &, const std::optional<QString> &, double timeout) override
    {
        timeouts.push_back(timeout);
        // Each call uses up one scripted reply. A test must queue as many as the engine will ask
        // for, because front() on an empty deque is undefined behaviour.
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }
    void terminate() override
    {
        ++terminations;
        alive = false;
    }
    QString diagnostics() const override { return alive ? QString() : QStringLiteral("exit 1"); }
    bool lostItsPort() const override { return portLost; }
};

// Drives the engine without processes or real waiting: servers come from a queue, the clock is a
// plain number, and delayed steps are stored until a test runs them by hand.
class ResidentEngineTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    std::vector<std::shared_ptr<ScriptedServer>> servers;
    // Servers the engine has taken, in start order. The size tells whether a request reused a
    // server or started another.
    std::vector<std::shared_ptr<ScriptedServer>> started;
    double now = 0;
    std::vector<std::pair<double, std::function<void()>>> scheduled;

    // The lambdas capture this, so the engine must not outlive the fixture. The tests hold it in a
    // local that is gone when the test body ends.
    std::unique_ptr<WhisperResidentEngine> engine()
    {
        WhisperResidentEngine::Idle idle;
        idle.now = [this] { return now; };
        idle.schedule = [this](double delay, std::function<void()> step) { scheduled.emplace_back(delay, std::move(step)); };
        return std::make_unique<WhisperResidentEngine>(
            [this]() -> std::shared_ptr<WhisperServing> {
                // An empty queue plays a failed start: the engine turns the null pointer into
                // "could not be started".
                if (servers.empty())
                    return nullptr;
                auto next = servers.front();
                servers.erase(servers.begin());
                started.push_back(next);
                return next;
            },
            300, WhisperWatchdog::defaults(), idle);
    }

    // Queues a server, so the order of calls is the order of starts. Ownership is shared, so a
    // test can still inspect the server after the engine has dropped it.
    std::shared_ptr<ScriptedServer> server(std::deque<WhisperServerReply> replies)
    {
        auto s = std::make_shared<ScriptedServer>();
        s->replies = std::move(replies);
        servers.push_back(s);
        return s;
    }

    QString wav()
    {
        const QString path = folder.filePath(QStringLiteral("a.wav"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Ten samples of two bytes each account for the 20 bytes after the header. The scripted
        // server ignores the audio, so silence will do. The QFile flushes and closes when it
        // leaves scope at the return.
        file.write(ParakeetSlicing::canonicalHeader(10) + QByteArray(20, '\0'));
        return path;
    }
};

// The reply text loses its outer spaces, and a language name becomes its code. A name without a
// known code, here "klingon", gives no language but keeps the text.
TEST_F(ResidentEngineTest, AnswersAreCleanedAndLanguagesBecomeCodes)
{
    auto s = server({WhisperServerReply::answer(QStringLiteral(" hello world "), QStringLiteral("English")),
                     WhisperServerReply::answer(QStringLiteral("again"), QStringLiteral("klingon"))});
    auto e = engine();
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 12),
              WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("hello world")), QStringLiteral("en")}));
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 45),
              WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("again")), std::nullopt}));
    // 12 s of audio would give 120 s at ten times its length, which is raised to the floor of 300
    // s; 45 s gives 450 s.
    EXPECT_EQ(s->timeouts, (std::vector<double> {300, 450})) << "the deadline grows with the audio";
    EXPECT_EQ(started.size(), 1u) << "one server serves both";
}

// After the HTTP 500 the same server gets the next request, which the timeout scripted as its
// second reply proves. The timeout ends it with one terminate(), so the third request must take
// the second server.
TEST_F(ResidentEngineTest, RefusalKeepsTheServerAndTimeOutDropsIt)
{
    auto first = server({WhisperServerReply::failed(QStringLiteral("HTTP 500")), WhisperServerReply::timedOut()});
    auto second = server({WhisperServerReply::answer(QStringLiteral("fresh"), std::nullopt)});
    auto e = engine();
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1),
              WhisperResidentResult::unavailable(QStringLiteral("the Whisper server refused inference: HTTP 500")));
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1), WhisperResidentResult::timedOut());
    EXPECT_EQ(first->terminations, 1);
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1),
              WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("fresh")), std::nullopt}));
}

// The restart happens inside a single transcribe() call: the caller sees the second server's
// answer and nothing of the first one's failure.
TEST_F(ResidentEngineTest, ServerThatLostItsPortIsStartedAgain)
{
    auto lost = server({});
    lost->ready = false;
    lost->portLost = true;
    server({WhisperServerReply::answer(QStringLiteral("ok"), std::nullopt)});
    auto e = engine();
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1),
              WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("ok")), std::nullopt}));
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(ResidentEngineTest, FailuresSayWhy)
{
    auto e = engine();
    // No server is queued yet either, so this also pins which error wins: the unreadable WAV is
    // reported rather than the failed start.
    EXPECT_EQ(e->transcribe(folder.filePath(QStringLiteral("absent.wav")), STTLanguage::automatic(), std::nullopt, 1),
              WhisperResidentResult::unavailable(QStringLiteral("the Whisper WAV could not be read")));
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1),
              WhisperResidentResult::unavailable(QStringLiteral("the Whisper server could not be started")));
    // Queued after the engine was built, which works because the factory looks at the queue at
    // each start. With portLost left false, the failure is reported together with the diagnostics
    // text.
    auto unready = server({});
    unready->ready = false;
    EXPECT_EQ(e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1),
              WhisperResidentResult::unavailable(QStringLiteral("the Whisper server did not become ready. exit 1")));
}

// One check is pending at a time: the touch at 599 s adds none. When the check runs at 600 s the
// server has been idle for 1 s, so the next one is due 599 s later. The touch at 600 s then moves
// the release to 1200 s.
TEST_F(ResidentEngineTest, IdleServerIsReleasedTenMinutesAfterTheLastTouch)
{
    auto s = server({WhisperServerReply::answer(QStringLiteral("a"), std::nullopt),
                     WhisperServerReply::answer(QStringLiteral("b"), std::nullopt)});
    auto e = engine();
    e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 600);
    now = 599;
    e->transcribe(wav(), STTLanguage::automatic(), std::nullopt, 1); // a touch at 599 s
    now = 600;
    // The step is moved out before the list is cleared, since clearing would destroy it. The list
    // must be empty so that the check it schedules lands at index 0.
    auto step = std::move(scheduled[0].second);
    scheduled.clear();
    step();      // queues the idle check: only 1 s idle, so it checks again later
    e->warmUp(); // runs after the check; finds the server alive: a touch at 600 s
    EXPECT_EQ(s->terminations, 0);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 599);
    now = 1200;
    step = std::move(scheduled[0].second);
    scheduled.clear();
    step();
    e->warmUp(); // after the release: no server left to start, nothing touched
    EXPECT_EQ(s->terminations, 1);
    // warmUp() returns no result here, so its failed start is read from failure(). That it tried
    // to start at all shows the old server was gone.
    EXPECT_EQ(e->failure(), QStringLiteral("the Whisper server could not be started"));
}

TEST(ProcessWhisperServer, FormHasTwoTextFieldsOrThreeWithAPrompt)
{
    const QByteArray without = ProcessWhisperServer::multipartBody("B", "WAV", QStringLiteral("auto"), std::nullopt);
    // The count of three includes the file part, leaving two text fields. The language field comes
    // last unless a prompt follows it.
    EXPECT_EQ(without.count("Content-Disposition: form-data; name="), 3);
    EXPECT_TRUE(without.startsWith("--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                                   "Content-Type: audio/wav\r\n\r\nWAV\r\n"));
    EXPECT_TRUE(without.endsWith("name=\"language\"\r\n\r\nauto\r\n--B--\r\n"));
    const QByteArray with = ProcessWhisperServer::multipartBody("B", "WAV", QStringLiteral("en"), QStringLiteral("Jira, Zoom"));
    EXPECT_TRUE(with.endsWith("name=\"prompt\"\r\n\r\nJira, Zoom\r\n--B--\r\n"));
}

TEST(ProcessWhisperServer, ListeningSocketIsFoundInItsOwnerOnly)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address {};
    // The port stays zero, so the kernel picks a free one at bind(). getsockname() then writes the
    // chosen port back into the same struct, in network byte order.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    EXPECT_TRUE(processListensOn(::getpid(), port));
    // The socket was created in this process after it was started, so the parent holds no copy of
    // it.
    EXPECT_FALSE(processListensOn(::getppid(), port));
    ::close(fd);
    EXPECT_FALSE(processListensOn(::getpid(), port));
}

class WhisperServerProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing program fails the run on CI but skips it elsewhere. Both macros return from
        // SetUp, and googletest then does not run the test body.
        if (!QFile::exists(whispertest::whisperServerPath())) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "whisper-server is missing";
            GTEST_SKIP() << "whisper-server is not built";
        }
        ASSERT_EQ(whispertest::ensureModel(), QString());
    }
};

TEST_F(WhisperServerProgramTest, RealServerAnswersHealthAndInference)
{
    auto server = ProcessWhisperServer::start(whispertest::whisperServerPath(), whispertest::modelPath(), 2);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->waitUntilReady(120)) << server->diagnostics().toStdString();
    // 16000 samples at two bytes each make 32000 bytes. Their value does not matter, because the
    // test model decodes any audio to "hello world".
    const QByteArray wav = ParakeetSlicing::canonicalHeader(16000) + QByteArray(32000, '\x11');
    const auto reply = server->infer(wav, QStringLiteral("auto"), std::nullopt, 120);
    // get_if gives null when the reply holds another outcome, so the assertion must come before
    // the pointer is used.
    const auto *answer = std::get_if<WhisperServerReply::Answer>(&reply.value);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text.trimmed(), QStringLiteral("hello world"));
    // The server reports a language name; turning it into "en" is the engine's work, as the next
    // test shows.
    EXPECT_EQ(answer->language, QStringLiteral("english"));
    EXPECT_EQ(server->diagnostics(), QString());
    server->terminate();
    // A second terminate() must be harmless, and a later infer() must report that the server died.
    server->terminate();
    EXPECT_FALSE(server->isAlive());
    EXPECT_EQ(server->infer(wav, QStringLiteral("auto"), std::nullopt, 1), WhisperServerReply::died());
}

TEST_F(WhisperServerProgramTest, EngineKeepsTheRealServerBetweenRecordings)
{
    WhisperResidentEngine engine(
        [] { return ProcessWhisperServer::start(whispertest::whisperServerPath(), whispertest::modelPath(), 2); }, 120,
        WhisperWatchdog::defaults(), {});
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("a.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ParakeetSlicing::canonicalHeader(16000) + QByteArray(32000, '\x11'));
    // The QFile stays in scope, so without this close its buffered bytes might not be on disk when
    // the engine reads the path.
    file.close();
    engine.warmUp();
    const auto expected = WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("hello world")),
                                                         QStringLiteral("en")});
    EXPECT_EQ(engine.transcribe(wav, STTLanguage::automatic(), std::nullopt, 1), expected);
    EXPECT_EQ(engine.transcribe(wav, STTLanguage::fromCode(QStringLiteral("en")), std::nullopt, 1), expected);
}

} // namespace
