#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ferrick::stt {

/// One request to the local model service.
struct LocalHttpRequest {
    QUrl url;
    /// Set: a POST of this JSON body; none: a GET.
    std::optional<QByteArray> jsonBody;
    /// The whole exchange ends with an error after this long.
    double timeoutSeconds = 2.0;
    /// A longer answer ends the exchange with an error.
    qint64 maxAnswerBytes = 1024 * 1024;
};

/// What came back: the HTTP status and body, or why nothing did.
struct LocalHttpAnswer {
    /// 0 when no HTTP answer came (refused, timed out, too long, aborted).
    int status = 0;
    QByteArray body;
    QString failure;

    bool operator==(const LocalHttpAnswer &) const = default;
};

/// Sends requests to a service on this computer, without waiting: `done` is
/// called once, from any thread, unless the exchange was cancelled first.
/// Never through a proxy, never following a redirect.
class LocalHttpClient
{
public:
    using Cancel = std::function<void()>;

    virtual ~LocalHttpClient() = default;
    /// Returns a function that abandons the exchange (safe to call at any
    /// time, also after `done`, and more than once).
    virtual Cancel send(LocalHttpRequest request, std::function<void(LocalHttpAnswer)> done) = 0;
};

} // namespace ferrick::stt
