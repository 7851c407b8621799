/*
 * Ties the end of a model installation to the dictation settings through one stored callback.
 */
#include "FerrickSTT/InstalledModelAdoption.h"

#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"

namespace ferrick::stt::InstalledModelAdoption {

void connect(TranscriptionModelDownloader &downloader, std::weak_ptr<DictationSettings> settings,
             std::function<bool(const TranscriptionModelID &)> isInstalled)
{
    downloader.onInstalled = [settings = std::move(settings),
                              isInstalled = std::move(isInstalled)](const TranscriptionModelID &id) {
        // The callback owns isInstalled, so whatever that function refers to must live as long as
        // the callback stays set.
        if (const auto s = settings.lock())
            s->adoptInstalledModelIfNoneChosen(id, isInstalled);
    };
}

} // namespace ferrick::stt::InstalledModelAdoption
