#include "FerrickSTT/LocalHttpModule.h"

#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ferrick::stt::LocalHttpModule {

namespace {

/// A client that loads the module on a thread of its own at the first
/// request (the caller may be the main thread, which never waits on a load)
/// and hands the requests made meanwhile to the module's client once it is
/// there, or answers them with why it could not be loaded.
class LoadedClient final : public LocalHttpClient, public std::enable_shared_from_this<LoadedClient>
{
public:
    Cancel send(LocalHttpRequest request, std::function<void(LocalHttpAnswer)> done) override
    {
        std::unique_lock lock(m_mutex);
        if (m_client) {
            LocalHttpClient *loaded = m_client.get();
            lock.unlock();
            return loaded->send(std::move(request), std::move(done));
        }
        if (m_failure) {
            const QString failure = *m_failure;
            lock.unlock();
            answerFailure(done, failure);
            return [] {};
        }
        auto waiting = std::make_shared<Waiting>();
        waiting->request = std::move(request);
        waiting->done = std::move(done);
        m_waiting.push_back(waiting);
        if (!m_loading) {
            m_loading = true;
            platform::LoadableModule::entryInBackground(
                QString::fromLatin1(moduleFileName), makeClientEntry,
                [weak = weak_from_this()](std::variant<void *, QString> entry) {
                    if (const std::shared_ptr<LoadedClient> self = weak.lock())
                        self->loaded(entry);
                });
        }
        return [waiting] {
            Cancel cancel;
            {
                const std::lock_guard guard(waiting->mutex);
                waiting->cancelled = true;
                cancel = std::exchange(waiting->cancel, {});
            }
            if (cancel)
                cancel();
        };
    }

private:
    /// A request made while the module loads.
    struct Waiting {
        std::mutex mutex;
        LocalHttpRequest request;
        std::function<void(LocalHttpAnswer)> done;
        bool cancelled = false;
        Cancel cancel; ///< the module client's, once sent
    };

    static void answerFailure(const std::function<void(LocalHttpAnswer)> &done, const QString &failure)
    {
        LocalHttpAnswer answer;
        answer.failure = failure;
        done(std::move(answer));
    }

    /// On the load's thread: makes the module's client (or keeps why not) and
    /// hands it the requests that waited.
    void loaded(const std::variant<void *, QString> &entry)
    {
        std::vector<std::shared_ptr<Waiting>> waiting;
        LocalHttpClient *client = nullptr;
        QString failure;
        {
            const std::lock_guard lock(m_mutex);
            if (const QString *why = std::get_if<QString>(&entry)) {
                m_failure = QStringLiteral("the local network module cannot be loaded: %1").arg(*why);
                failure = *m_failure;
                platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("local.http")).error(failure);
            } else {
                m_client.reset(reinterpret_cast<MakeClient>(std::get<void *>(entry))());
                client = m_client.get();
            }
            waiting.swap(m_waiting);
        }
        for (const std::shared_ptr<Waiting> &one : waiting) {
            LocalHttpRequest request;
            std::function<void(LocalHttpAnswer)> done;
            {
                const std::lock_guard guard(one->mutex);
                if (one->cancelled)
                    continue;
                request = std::move(one->request);
                done = std::move(one->done);
            }
            if (!client) {
                answerFailure(done, failure);
                continue;
            }
            Cancel cancel = client->send(std::move(request), std::move(done));
            bool cancelled = false;
            {
                const std::lock_guard guard(one->mutex);
                cancelled = one->cancelled;
                if (!cancelled)
                    one->cancel = cancel;
            }
            if (cancelled && cancel)
                cancel();
        }
    }

    std::mutex m_mutex;
    std::unique_ptr<LocalHttpClient> m_client;
    std::optional<QString> m_failure;
    bool m_loading = false;
    std::vector<std::shared_ptr<Waiting>> m_waiting;
};

} // namespace

std::shared_ptr<LocalHttpClient> client()
{
    return std::make_shared<LoadedClient>();
}

} // namespace ferrick::stt::LocalHttpModule
