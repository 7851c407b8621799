// The clean-up model over a language model service on this computer: which
// addresses it accepts, how the service's answers map to its availability,
// and the requests and replies of one rewrite, over a fake client and over
// the real one against a loopback server.
#include "FakeLocalHttpClient.h"
#include "FerrickSTT/LocalModelEndpoint.h"
#include "FerrickSTT/LocalModelProtocol.h"
#include "FerrickSTT/LocalHttpModule.h"
#include "FerrickSTT/SystemCleanupModel.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace ferrick::stt;
using namespace std::chrono_literals;

namespace {

const QString instructions = QStringLiteral("Tidy it.");

LocalHttpAnswer listing(const char *json) { return {200, QByteArray(json), {}}; }
LocalHttpAnswer completion(const QJsonObject &choice)
{
    return {200, QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(), {}};
}
QJsonObject saying(const QString &content)
{
    return {{QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                    {QStringLiteral("content"), content}}},
            {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
}

/// The reply of one clean() call, waited for.
CleanupModelReply cleanNow(TranscriptCleanupModel &model, const QString &text)
{
    auto promise = std::make_shared<std::promise<CleanupModelReply>>();
    std::future<CleanupModelReply> future = promise->get_future();
    model.clean(text, [promise](CleanupModelReply reply) { promise->set_value(std::move(reply)); });
    if (future.wait_for(10s) != std::future_status::ready)
        return CleanupModelError{CleanupModelError::Kind::Failed, QStringLiteral("no reply")};
    return future.get();
}

CleanupModelError::Kind errorKind(const CleanupModelReply &reply)
{
    const auto *error = std::get_if<CleanupModelError>(&reply);
    return error ? error->kind : CleanupModelError::Kind::Failed;
}

} // namespace

TEST(LocalModelEndpoint, OnlyLoopbackAddressesAreAccepted)
{
    const struct {
        const char *address;
        const char *modelsUrl; // empty: refused
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/models"},
        {"  http://127.0.0.1:8080/  ", "http://127.0.0.1:8080/v1/models"},
        {"http://localhost:11434/v1/", "http://127.0.0.1:11434/v1/models"},
        {"HTTP://LocalHost:11434", "http://127.0.0.1:11434/v1/models"},
        {"http://[::1]:8080", "http://[::1]:8080/v1/models"},
        {"https://127.0.0.9:9000/llm", "https://127.0.0.9:9000/llm/v1/models"},
        {"http://192.168.1.20:8080", ""},
        {"http://0.0.0.0:8080", ""},
        {"http://example.com:8080", ""},
        {"http://127.0.0.1.example.com", ""},
        {"http://localhost.example.com", ""},
        {"http://user:secret@127.0.0.1:8080", ""},
        {"http://127.0.0.1:8080/?next=http://example.com", ""},
        {"ftp://127.0.0.1", ""},
        {"file:///run/model.sock", ""},
        {"127.0.0.1:8080", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const auto endpoint = LocalModelEndpoint::parse(QString::fromUtf8(c.address));
        EXPECT_EQ(endpoint ? endpoint->url(LocalModelProtocol::modelsPath).toString() : QString(),
                  QString::fromUtf8(c.modelsUrl))
            << c.address;
    }
    EXPECT_EQ(LocalModelEndpoint::fromPreference(QString())->address(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_FALSE(LocalModelEndpoint::fromPreference(QStringLiteral("http://10.0.0.2:8080")));
}

TEST(SystemCleanupModel, AvailabilityFollowsTheServiceAndTheInstructions)
{
    const auto endpoint = LocalModelEndpoint::fromPreference(QString());
    const auto ready = CleanupAvailability::available();
    const auto notReady = CleanupAvailability::unavailable(CleanupUnavailableReason::ModelNotReady);
    const auto missing = CleanupAvailability::unavailable(CleanupUnavailableReason::PromptMissing);
    const struct {
        const char *what;
        std::optional<QString> instructions;
        std::optional<LocalModelEndpoint> endpoint;
        std::optional<LocalHttpAnswer> answer; // none: the service never answers
        CleanupAvailability expected;
        size_t requests;
    } cases[] = {
        {"a model listed", instructions, endpoint, listing(R"({"data":[{"id":"tiny.gguf"}]})"), ready, 1},
        {"nothing answering", instructions, endpoint, LocalHttpAnswer{0, {}, QStringLiteral("refused")}, notReady, 1},
        {"still loading", instructions, endpoint, LocalHttpAnswer{503, "{\"error\":{\"code\":503}}", {}}, notReady, 1},
        {"no model pulled", instructions, endpoint, listing(R"({"object":"list","data":[]})"), notReady, 1},
        {"not a model list", instructions, endpoint, listing("<html>"), notReady, 1},
        {"hanging", instructions, endpoint, std::nullopt, notReady, 1},
        {"no instructions", std::nullopt, endpoint, listing(R"({"data":[{"id":"m"}]})"), missing, 0},
        {"blank instructions", QString(), endpoint, listing(R"({"data":[{"id":"m"}]})"), missing, 0},
        {"a refused address", instructions, std::nullopt, listing(R"({"data":[{"id":"m"}]})"), notReady, 0},
    };
    for (const auto &c : cases) {
        auto client = std::make_shared<FakeLocalHttpClient>();
        client->respond = [answer = c.answer](const LocalHttpRequest &) { return answer; };
        SystemCleanupModel model(c.instructions, c.endpoint, client);
        EXPECT_EQ(model.availability(), c.expected) << c.what;
        EXPECT_EQ(model.knownAvailability(), c.expected) << c.what;
        EXPECT_EQ(client->requests().size(), c.requests) << c.what;
        if (!c.answer && c.requests > 0)
            EXPECT_EQ(client->cancels, 1) << "a look that never ends is abandoned";
    }
}

TEST(SystemCleanupModel, ARewriteAsksTheListedModelWithTheInstructionsAndTheFramedText)
{
    auto client = std::make_shared<FakeLocalHttpClient>();
    client->respond = [](const LocalHttpRequest &request) -> std::optional<LocalHttpAnswer> {
        if (!request.jsonBody)
            return listing(R"({"data":[{"id":"tiny.gguf"},{"id":"other"}]})");
        return completion(saying(QStringLiteral("<transcript>Hello, world.</transcript>\n")));
    };
    SystemCleanupModel model(instructions, LocalModelEndpoint::parse(QStringLiteral("http://127.0.0.1:9")), client);
    EXPECT_EQ(cleanNow(model, QStringLiteral("hello world")), CleanupModelReply(QStringLiteral("<transcript>Hello, world.</transcript>\n")));

    const std::vector<LocalHttpRequest> requests = client->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].url.toString(), QStringLiteral("http://127.0.0.1:9/v1/chat/completions"));
    const QJsonObject body = QJsonDocument::fromJson(*requests[1].jsonBody).object();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("tiny.gguf"));
    EXPECT_EQ(body.value("temperature").toDouble(-1), 0.0);
    EXPECT_FALSE(body.value("stream").toBool(true));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), QStringLiteral("system"));
    EXPECT_EQ(messages[0].toObject().value("content").toString(), instructions);
    EXPECT_EQ(messages[1].toObject().value("content").toString(), QStringLiteral("<transcript>hello world</transcript>"));
}

TEST(SystemCleanupModel, ARewriteUsesTheModelTheLastLookFoundAndAsksAgainOnlyWhenRefused)
{
    auto client = std::make_shared<FakeLocalHttpClient>();
    QString listed = QStringLiteral("first.gguf");
    std::optional<LocalHttpAnswer> rewriteAnswer;
    client->respond = [&](const LocalHttpRequest &request) -> std::optional<LocalHttpAnswer> {
        if (!request.jsonBody)
            return listing(QStringLiteral(R"({"data":[{"id":"%1"}]})").arg(listed).toUtf8().constData());
        const QString model = QJsonDocument::fromJson(*request.jsonBody).object().value("model").toString();
        if (rewriteAnswer)
            return rewriteAnswer;
        return model == listed ? completion(saying(model)) : LocalHttpAnswer{404, "{\"error\":\"model not found\"}", {}};
    };
    SystemCleanupModel model(instructions, LocalModelEndpoint::fromPreference(QString()), client);
    ASSERT_EQ(model.availability(), CleanupAvailability::available());
    EXPECT_EQ(cleanNow(model, QStringLiteral("one")), CleanupModelReply(QStringLiteral("first.gguf")));
    ASSERT_EQ(client->requests().size(), 2u) << "the look's answer is kept: no second list before the rewrite";

    // The service swapped its model: the refused rewrite asks the list again and runs once more.
    listed = QStringLiteral("second.gguf");
    EXPECT_EQ(cleanNow(model, QStringLiteral("two")), CleanupModelReply(QStringLiteral("second.gguf")));
    const std::vector<LocalHttpRequest> requests = client->requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_TRUE(requests[2].jsonBody && !requests[3].jsonBody && requests[4].jsonBody) << "rewrite, list, rewrite";

    // A rewrite that got no answer at all is not run again.
    rewriteAnswer = LocalHttpAnswer{0, {}, QStringLiteral("timed out")};
    EXPECT_EQ(errorKind(cleanNow(model, QStringLiteral("three"))), CleanupModelError::Kind::Failed);
    EXPECT_EQ(client->requests().size(), 6u);
}

TEST(SystemCleanupModel, RefusalsFailuresAndCancelsOfARewrite)
{
    const struct {
        const char *what;
        LocalHttpAnswer answer;
        CleanupModelError::Kind expected;
    } cases[] = {
        {"content filter", completion({{"message", QJsonObject{{"content", ""}}}, {"finish_reason", "content_filter"}}),
         CleanupModelError::Kind::Refused},
        {"a refusal", completion({{"message", QJsonObject{{"content", QJsonValue()}, {"refusal", "I can't."}}}}),
         CleanupModelError::Kind::Refused},
        {"an error status", {500, "{\"error\":\"boom\"}", {}}, CleanupModelError::Kind::Failed},
        {"a redirect", {302, {}, {}}, CleanupModelError::Kind::Failed},
        {"no text", completion({{"message", QJsonObject{}}}), CleanupModelError::Kind::Failed},
        {"no answer", {0, {}, QStringLiteral("connection refused")}, CleanupModelError::Kind::Failed},
    };
    for (const auto &c : cases) {
        auto client = std::make_shared<FakeLocalHttpClient>();
        client->respond = [&c](const LocalHttpRequest &request) -> std::optional<LocalHttpAnswer> {
            return request.jsonBody ? c.answer : listing(R"({"data":[{"id":"m"}]})");
        };
        SystemCleanupModel model(instructions, LocalModelEndpoint::fromPreference(QString()), client);
        const CleanupModelReply reply = cleanNow(model, QStringLiteral("hello world"));
        ASSERT_TRUE(std::holds_alternative<CleanupModelError>(reply)) << c.what;
        EXPECT_EQ(errorKind(reply), c.expected) << c.what;
    }

    // A rewrite that hangs is stopped by its cancel.
    auto client = std::make_shared<FakeLocalHttpClient>();
    client->respond = [](const LocalHttpRequest &request) -> std::optional<LocalHttpAnswer> {
        if (request.jsonBody)
            return std::nullopt;
        return listing(R"({"data":[{"id":"m"}]})");
    };
    SystemCleanupModel model(instructions, LocalModelEndpoint::fromPreference(QString()), client);
    std::atomic<bool> replied{false};
    const TranscriptCleanupModel::Cancel cancel = model.clean(QStringLiteral("hello"), [&](CleanupModelReply) { replied = true; });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (client->requests().size() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(client->requests().size(), 2u);
    cancel();
    EXPECT_EQ(client->cancels, 1);
    EXPECT_FALSE(replied);
}

namespace {

/// A loopback server in the chat-completions dialect.
class LoopbackModelServer
{
public:
    LoopbackModelServer()
    {
        m_server.Get("/v1/models", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"data":[{"id":"tiny"}]})", "application/json");
        });
        m_server.Post("/v1/chat/completions", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"choices":[{"message":{"content":"Hello, world."}}]})", "application/json");
        });
        m_server.Get("/elsewhere/v1/models", [](const httplib::Request &, httplib::Response &response) {
            response.set_redirect("http://127.0.0.1:9/v1/models");
        });
        m_server.Get("/huge/v1/models", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(std::string(3 * 1024 * 1024, 'x'), "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LoopbackModelServer()
    {
        m_server.stop();
        m_thread.join();
    }

    QString address(const char *path = "") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromUtf8(path));
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace

TEST(LocalHttpModuleClient, TalksToALoopbackServiceWithoutFollowingItElsewhere)
{
    LoopbackModelServer server;
    auto client = LocalHttpModule::client();
    SystemCleanupModel model(instructions, LocalModelEndpoint::parse(server.address()), client);
    EXPECT_EQ(model.availability(), CleanupAvailability::available());
    EXPECT_EQ(cleanNow(model, QStringLiteral("hello world")), CleanupModelReply(QStringLiteral("Hello, world.")));

    // A redirect is not followed, and an answer beyond the limit is dropped.
    for (const char *path : {"/elsewhere", "/huge"}) {
        SystemCleanupModel other(instructions, LocalModelEndpoint::parse(server.address(path)), client);
        EXPECT_EQ(other.availability(), CleanupAvailability::unavailable(CleanupUnavailableReason::ModelNotReady))
            << path;
    }

    // Cancelling a request that is never answered hangs up on the service.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::atomic<bool> replied{false};
    const LocalHttpClient::Cancel cancel = client->send(
        {QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(silent.serverPort())), QByteArray("{}"),
         60.0, 1024},
        [&](LocalHttpAnswer) { replied = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 10000));
    QTcpSocket *peer = silent.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() > 0; }, 10000));
    cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_FALSE(replied);
}

TEST(LocalHttpModuleClient, NothingListeningIsModelNotReady)
{
    // A port that was just free: nothing answers there.
    int port = 0;
    {
        httplib::Server probe;
        port = probe.bind_to_any_port("127.0.0.1");
    }
    SystemCleanupModel model(instructions, LocalModelEndpoint::parse(QStringLiteral("http://127.0.0.1:%1").arg(port)),
                             LocalHttpModule::client());
    EXPECT_EQ(model.availability(), CleanupAvailability::unavailable(CleanupUnavailableReason::ModelNotReady));
}
