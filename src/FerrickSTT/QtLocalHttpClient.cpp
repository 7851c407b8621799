#include "FerrickSTT/QtLocalHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <mutex>

namespace ferrick::stt {

struct QtLocalHttpClient::Link {
    std::mutex mutex;
    /// Null once the client is being destroyed.
    QObject *context = nullptr;

    /// Runs `work` on the client's thread, unless the client is going away.
    void post(std::function<void()> work)
    {
        std::lock_guard lock(mutex);
        if (context)
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
};

namespace {

/// One request from send() to its answer or its cancellation.
struct Exchange {
    std::mutex mutex;
    bool over = false;
    std::function<void(LocalHttpAnswer)> done;
    /// Touched on the client's thread only.
    QPointer<QNetworkReply> reply;

    /// Ends the exchange; the `done` to call, or none after a cancel or an
    /// earlier end.
    std::function<void(LocalHttpAnswer)> end()
    {
        std::lock_guard lock(mutex);
        if (over)
            return {};
        over = true;
        return std::move(done);
    }
    bool isOver()
    {
        std::lock_guard lock(mutex);
        return over;
    }
};

constexpr const char *tooLongProperty = "ondrelTooLong";

LocalHttpAnswer answerOf(QNetworkReply &reply)
{
    LocalHttpAnswer answer;
    if (reply.property(tooLongProperty).toBool()) {
        answer.failure = QStringLiteral("the answer is too long");
        return answer;
    }
    answer.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.status == 0) {
        answer.failure = reply.errorString();
        return answer;
    }
    answer.body = reply.readAll();
    return answer;
}

} // namespace

QtLocalHttpClient::QtLocalHttpClient()
    : m_context(std::make_unique<QObject>())
    , m_link(std::make_shared<Link>())
{
    m_thread.setObjectName(QStringLiteral("ondrel-local-model"));
    m_context->moveToThread(&m_thread);
    m_link->context = m_context.get();
    m_thread.start();
    m_link->post([this] {
        m_network = new QNetworkAccessManager(m_context.get());
        // The service is on this computer: never a proxy in between.
        m_network->setProxy(QNetworkProxy::NoProxy);
    });
}

QtLocalHttpClient::~QtLocalHttpClient()
{
    {
        std::lock_guard lock(m_link->mutex);
        m_link->context = nullptr;
    }
    // Replies in flight are dropped without their `done`: they are
    // disconnected before the network access (their parent) goes.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            if (!m_network)
                return;
            for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
                reply->disconnect();
                reply->abort();
            }
            delete m_network;
            m_network = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

LocalHttpClient::Cancel QtLocalHttpClient::send(LocalHttpRequest request, std::function<void(LocalHttpAnswer)> done)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->done = std::move(done);
    m_link->post([this, exchange, request = std::move(request)] {
        if (exchange->isOver() || !m_network)
            return;
        QNetworkRequest http(request.url);
        // A redirect could lead the text off this computer: it is an answer
        // like any other, never followed.
        http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        http.setTransferTimeout(std::max(1, int(request.timeoutSeconds * 1000)));
        QNetworkReply *reply = nullptr;
        if (request.jsonBody) {
            http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            reply = m_network->post(http, *request.jsonBody);
        } else {
            reply = m_network->get(http);
        }
        exchange->reply = reply;
        const qint64 maxBytes = request.maxAnswerBytes;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
            if (received > maxBytes && !reply->property(tooLongProperty).toBool()) {
                reply->setProperty(tooLongProperty, true);
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, exchange] {
            reply->deleteLater();
            if (const auto finish = exchange->end())
                finish(answerOf(*reply));
        });
    });
    return [exchange, link = m_link] {
        if (!exchange->end())
            return;
        link->post([exchange] {
            if (exchange->reply)
                exchange->reply->abort();
        });
    };
}

} // namespace ferrick::stt
