#pragma once

// A language model service in the chat-completions dialect on loopback, for
// the dictation clean-up cases. Include it before any X11 header, whose
// macros (Success, None …) clash with the server's names.
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ferrick::e2e {

/// Lists one model and answers each rewrite as `behaviour` says; keeps the
/// transcripts and instructions it was sent. Stopped and joined by its
/// destructor.
class LocalModelServer
{
public:
    enum class Behaviour {
        /// Answers the transcript in capitals.
        Capitalise,
        /// Never answers.
        Hang,
        /// Answers with something that was never said.
        Chat,
    };

    explicit LocalModelServer(Behaviour behaviour)
        : m_behaviour(behaviour)
    {
        m_server.Get("/v1/models", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"object":"list","data":[{"id":"tidy-test","object":"model"}]})",
                                 "application/json");
        });
        m_server.Post("/v1/chat/completions", [this](const httplib::Request &request, httplib::Response &response) {
            answer(request, response);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    ~LocalModelServer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_changed.notify_all();
        }
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    LocalModelServer(const LocalModelServer &) = delete;
    LocalModelServer &operator=(const LocalModelServer &) = delete;

    bool isRunning() const { return m_port > 0; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    /// The transcripts sent so far (between the transcript tags).
    QStringList transcripts()
    {
        std::lock_guard lock(m_mutex);
        return m_transcripts;
    }
    QString instructions()
    {
        std::lock_guard lock(m_mutex);
        return m_instructions;
    }

private:
    void answer(const httplib::Request &request, httplib::Response &response)
    {
        const QJsonArray messages = QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                                        .object()
                                        .value(QStringLiteral("messages"))
                                        .toArray();
        static const QRegularExpression framed(QStringLiteral("^<transcript>(.*)</transcript>$"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const QString user = messages.last().toObject().value(QStringLiteral("content")).toString();
        const QString transcript = framed.match(user).captured(1);
        {
            std::lock_guard lock(m_mutex);
            m_transcripts.append(transcript);
            m_instructions = messages.first().toObject().value(QStringLiteral("content")).toString();
        }
        if (m_behaviour == Behaviour::Hang) {
            // Until the server stops.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping; });
            return;
        }
        const QString content = m_behaviour == Behaviour::Capitalise
            ? transcript.toUpper()
            : QStringLiteral("I am sorry, but I cannot help with that request today.");
        const QJsonObject message {{QStringLiteral("role"), QStringLiteral("assistant")},
                                   {QStringLiteral("content"), content}};
        const QJsonObject body {{QStringLiteral("choices"),
                                 QJsonArray {QJsonObject {{QStringLiteral("index"), 0},
                                                          {QStringLiteral("message"), message},
                                                          {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}};
        response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    }

    const Behaviour m_behaviour;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_transcripts;
    QString m_instructions;
};

} // namespace ferrick::e2e
