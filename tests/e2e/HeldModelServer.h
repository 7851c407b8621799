#pragma once

// A speech model served over loopback HTTPS for the download cases. Include it
// before any X11 header, whose macros (Success, None …) clash with the
// server's names.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ferrick::e2e {

/// How a paced server sends: `bytes` at a time, one piece every `every`.
struct ModelServerPace {
    size_t bytes = 0;
    std::chrono::milliseconds every {0};
};

/// Serves `model` at url(): the first half at once, the rest only once the
/// test releases it, so the download's progress can be seen. Listens on
/// `port`, or on a free one when it is 0. Stopped and joined by its destructor.
/// Paced instead (a `pace` given): every request gets the model from its start,
/// `pace.bytes` at a time, one piece every `pace.every`, so a download moves
/// on all the time without ending soon; release() sends the rest at once.
class HeldModelServer
{
public:
    using Pace = ModelServerPace;

    HeldModelServer(const QString &certificate, const QString &key, QByteArray model, int port = 0, Pace pace = {})
        : m_model(std::move(model))
        , m_server(certificate.toLocal8Bit().constData(), key.toLocal8Bit().constData())
        , m_pace(pace)
    {
        m_server.Get("/model.bin", [this](const httplib::Request &, httplib::Response &response) {
            {
                std::lock_guard lock(m_mutex);
                ++m_requests;
                m_sent = 0;
            }
            response.set_content_provider(
                size_t(m_model.size()), "application/octet-stream",
                [this](size_t offset, size_t, httplib::DataSink &sink) {
                    if (m_pace.bytes > 0) {
                        std::unique_lock lock(m_mutex);
                        const bool released = m_changed.wait_for(lock, m_pace.every, [this] { return m_released; });
                        const size_t end = released ? size_t(m_model.size())
                                                    : std::min(size_t(m_model.size()), offset + m_pace.bytes);
                        m_sent = end;
                        lock.unlock();
                        return sink.write(m_model.constData() + offset, end - offset);
                    }
                    const size_t half = size_t(m_model.size()) / 2;
                    if (offset >= half) {
                        std::unique_lock lock(m_mutex);
                        m_halfSent = true;
                        m_changed.notify_all();
                        if (!m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; }))
                            return false;
                    }
                    const size_t end = offset < half ? half : size_t(m_model.size());
                    return sink.write(m_model.constData() + offset, end - offset);
                });
        });
        if (port > 0)
            m_port = m_server.bind_to_port("127.0.0.1", port) ? port : 0;
        else
            m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    ~HeldModelServer()
    {
        release();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    HeldModelServer(const HeldModelServer &) = delete;
    HeldModelServer &operator=(const HeldModelServer &) = delete;

    bool isRunning() const { return m_port > 0; }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/model.bin").arg(m_port); }
    const QByteArray &model() const { return m_model; }
    QString sha256() const
    {
        return QString::fromLatin1(QCryptographicHash::hash(m_model, QCryptographicHash::Sha256).toHex());
    }

    /// How far into the model the latest paced piece reached.
    size_t sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    /// How many times the model was asked for.
    int requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool waitForHalf(std::chrono::seconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_halfSent; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    /// Writes the file ONDREL_TEST_MODEL_SOURCES names: this server's model as
    /// `storageKey` ("whisper:large-v3-turbo"), with `sha256` as its digest
    /// (the real one when empty), trusted through `certificate`.
    bool writeSources(const QString &path, const QString &certificate, const QString &storageKey,
                      const QString &sha256 = QString()) const
    {
        const QJsonObject entry {{QStringLiteral("url"), url()},
                                 {QStringLiteral("bytes"), double(m_model.size())},
                                 {QStringLiteral("sha256"), sha256.isEmpty() ? this->sha256() : sha256}};
        const QJsonObject root {{QStringLiteral("caFile"), certificate},
                                {QStringLiteral("models"), QJsonObject {{storageKey, entry}}}};
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson()) > 0;
    }

private:
    QByteArray m_model;
    httplib::SSLServer m_server;
    const Pace m_pace;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_halfSent = false;
    bool m_released = false;
    int m_requests = 0;
    size_t m_sent = 0;
};

} // namespace ferrick::e2e
