#pragma once

#include "FerrickSTT/LocalHttpClient.h"

#include <QThread>

#include <memory>

class QNetworkAccessManager;
class QObject;

namespace ferrick::stt {

/// LocalHttpClient over Qt's network access, on a thread of its own with its
/// own event loop, so neither the caller nor the main thread waits on it.
/// The destructor drops what is in flight (no `done` is called then) and
/// joins the thread.
class QtLocalHttpClient final : public LocalHttpClient
{
public:
    QtLocalHttpClient();
    ~QtLocalHttpClient() override;

    QtLocalHttpClient(const QtLocalHttpClient &) = delete;
    QtLocalHttpClient &operator=(const QtLocalHttpClient &) = delete;

    Cancel send(LocalHttpRequest request, std::function<void(LocalHttpAnswer)> done) override;

    /// Reaches the client's thread while the client lives; shared with cancellers.
    struct Link;

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
    /// Made, used and destroyed on m_thread.
    QNetworkAccessManager *m_network = nullptr;
    std::shared_ptr<Link> m_link;
};

} // namespace ferrick::stt
