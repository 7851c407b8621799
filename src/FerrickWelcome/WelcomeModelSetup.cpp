/*
 * Connects one speech model to its downloader and to the dictation settings for the welcome's
 * model card. Presentations are made fresh from the download state, the installed test and the
 * chosen model. Downloading and cancelling are passed on to the downloader under the model's id,
 * and observing merges both sources of change into one handler. Either pointer may be null, which
 * leaves that side idle or not chosen.
 */
#include "FerrickWelcome/WelcomeModelSetup.h"

#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"

#include <memory>

namespace ferrick::welcome {

using stt::WelcomeModelPresentation;

std::optional<stt::TranscriptionModel>
WelcomeModelSetup::offeredModel(const std::function<bool(const stt::TranscriptionModelID &)> &servedForTest)
{
    const auto offered = stt::TranscriptionModelCatalog::offered();
    if (offered.empty())
        return std::nullopt;
    // When the test accepts none of the offered models, the choice falls through to the first one,
    // as it does without a test.
    if (servedForTest) {
        for (const auto &model : offered)
            if (servedForTest(model.id))
                return model;
    }
    return offered.front();
}

bool WelcomeModelSetup::isInstalled() const
{
    // Calling an empty std::function throws, so a missing test counts as not installed.
    return isInstalledTest && isInstalledTest(model.id);
}

bool WelcomeModelSetup::isChosen() const
{
    return settings && settings->modelID() == model.id;
}

bool WelcomeModelSetup::isReady() const
{
    return isInstalled() && isChosen();
}

WelcomeModelPresentation WelcomeModelSetup::presentation() const
{
    // Runs the installed test on each call; a caller that already knows the answer passes it to
    // the overload.
    return presentation(isInstalled());
}

WelcomeModelPresentation WelcomeModelSetup::presentation(bool installed) const
{
    // Without a downloader the card shows the idle state.
    const auto state = downloader ? downloader->state(model.id) : stt::ModelDownloadState::idle();
    return WelcomeModelPresentation::make(model, state, installed, isChosen());
}

WelcomeModelPresentation WelcomeModelSetup::notInstalledPresentation() const
{
    const auto state = downloader ? downloader->state(model.id) : stt::ModelDownloadState::idle();
    // Installed and chosen are fixed to false, so neither the installed test nor the settings are
    // consulted; only the download state varies.
    return WelcomeModelPresentation::make(model, state, false, false);
}

void WelcomeModelSetup::download() const
{
    if (downloader)
        downloader->download(model.id);
}

void WelcomeModelSetup::cancel() const
{
    if (downloader)
        downloader->cancel(model.id);
}

QString WelcomeModelSetup::downloadAccessibilityLabel() const
{
    return QStringLiteral("Download ") + model.displayName + QStringLiteral(", ") + QString::number(model.megabytes)
        + QStringLiteral(" megabytes");
}

QString WelcomeModelSetup::cancelAccessibilityLabel() const
{
    return QStringLiteral("Cancel downloading ") + model.displayName;
}

QString WelcomeModelSetup::retryAccessibilityLabel() const
{
    return QStringLiteral("Try downloading ") + model.displayName + QStringLiteral(" again");
}

QString WelcomeModelSetup::progressAccessibilityLabel() const
{
    return model.displayName + QStringLiteral(" download progress");
}

QString WelcomeModelSetup::accessibilityLabel(WelcomeModelPresentation::Action action) const
{
    switch (action) {
    case WelcomeModelPresentation::Action::Download: return downloadAccessibilityLabel();
    case WelcomeModelPresentation::Action::Cancel: return cancelAccessibilityLabel();
    case WelcomeModelPresentation::Action::Retry: return retryAccessibilityLabel();
    case WelcomeModelPresentation::Action::None: return QString();
    }
    // Covers values outside the enum, as each action has its own case.
    return QString();
}

core::Subscription WelcomeModelSetup::observe(std::function<void()> handler) const
{
    // Both callbacks share this one handler object. It is called unchecked, so it must not be
    // empty.
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    auto subscriptions = std::make_shared<std::vector<core::Subscription>>();
    if (downloader) {
        // The id is copied so the callback doesn't refer to this value, which may be gone when a
        // change arrives.
        const auto id = model.id;
        subscriptions->push_back(downloader->stateChanged.connect([shared, id](const stt::TranscriptionModelID &changed) {
            // The signal carries the id of the model that changed, and changes to other models are
            // ignored.
            if (changed == id)
                (*shared)();
        }));
    }
    if (settings) {
        subscriptions->push_back(settings->observe([shared](stt::DictationSettings::Property property) {
            // Other dictation settings don't affect the card.
            if (property == stt::DictationSettings::Property::ModelID)
                (*shared)();
        }));
    }
    // The lambda shares ownership of the list, which keeps the inner subscriptions alive after
    // this method returns. Running it drops them together.
    return core::Subscription([subscriptions] { subscriptions->clear(); });
}

} // namespace ferrick::welcome
