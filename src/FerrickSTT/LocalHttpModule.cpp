#include "FerrickSTT/LocalHttpModule.h"

#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"

#include <mutex>
#include <variant>

namespace ferrick::stt::LocalHttpModule {

namespace {

class LoadedClient final : public LocalHttpClient
{
public:
    Cancel send(LocalHttpRequest request, std::function<void(LocalHttpAnswer)> done) override
    {
        LocalHttpClient *loaded = module();
        if (!loaded) {
            LocalHttpAnswer answer;
            answer.failure = m_failure;
            done(std::move(answer));
            return [] {};
        }
        return loaded->send(std::move(request), std::move(done));
    }

private:
    /// The module's client, made on the first request; null when the module
    /// cannot be loaded (m_failure says why).
    LocalHttpClient *module()
    {
        std::call_once(m_loaded, [this] {
            const std::variant<void *, QString> entry =
                platform::LoadableModule::entry(QString::fromLatin1(moduleFileName), makeClientEntry);
            if (const QString *why = std::get_if<QString>(&entry)) {
                m_failure = QStringLiteral("the local network module cannot be loaded: %1").arg(*why);
                platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("local.http")).error(m_failure);
                return;
            }
            m_client.reset(reinterpret_cast<MakeClient>(std::get<void *>(entry))());
        });
        return m_client.get();
    }

    std::once_flag m_loaded;
    std::unique_ptr<LocalHttpClient> m_client;
    QString m_failure;
};

} // namespace

std::shared_ptr<LocalHttpClient> client()
{
    return std::make_shared<LoadedClient>();
}

} // namespace ferrick::stt::LocalHttpModule
