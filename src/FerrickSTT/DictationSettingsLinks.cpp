#include "FerrickSTT/DictationSettingsLinks.h"

#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "FerrickSTT/WhisperPrompt.h"

namespace ferrick::stt::DictationSettingsLinks {

std::function<bool()> cleanupEnabled(std::weak_ptr<const DictationSettings> settings)
{
    return [settings = std::move(settings)] {
        const auto s = settings.lock();
        return s && s->cleanupEnabled();
    };
}

std::function<bool()> usesBuiltInLanguageHint(std::weak_ptr<const DictationSettings> settings)
{
    return [settings = std::move(settings)] {
        const auto s = settings.lock();
        return s && s->usesBuiltInLanguageHint();
    };
}

std::function<QStringList()> hintWords(std::weak_ptr<const DictationSettings> settings)
{
    return [settings = std::move(settings)] {
        const auto s = settings.lock();
        return s ? WhisperPrompt::hintWords(s->dictionary(), s->snippets()) : QStringList();
    };
}

std::function<qint64()> historyRetentionDays(std::weak_ptr<const DictationSettings> settings)
{
    return [settings = std::move(settings)] {
        const auto s = settings.lock();
        return s ? s->historyRetentionDays() : qint64(0);
    };
}

void adoptInstalledModels(TranscriptionModelDownloader &downloader, std::weak_ptr<DictationSettings> settings,
                          std::function<bool(const TranscriptionModelID &)> isInstalled)
{
    downloader.onInstalled = [settings = std::move(settings),
                              isInstalled = std::move(isInstalled)](const TranscriptionModelID &id) {
        if (const auto s = settings.lock())
            s->adoptInstalledModelIfNoneChosen(id, isInstalled);
    };
}

} // namespace ferrick::stt::DictationSettingsLinks
