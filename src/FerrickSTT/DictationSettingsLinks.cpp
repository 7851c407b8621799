/*
 * Wraps single settings values in functions that look them up when called, so a later change shows
 * in the next call. Each closure owns only a weak pointer and does not keep the settings alive.
 */
#include "FerrickSTT/DictationSettingsLinks.h"

#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/WhisperPrompt.h"

namespace ferrick::stt::DictationSettingsLinks {

std::function<bool()> cleanupEnabled(std::weak_ptr<const DictationSettings> settings)
{
    return [settings = std::move(settings)] {
        // The locked pointer lives until the lambda returns, which keeps the settings alive during
        // the read.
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
        // Uses the user's own dictionary, not effectiveDictionary, so the built-in names are not
        // added here.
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

} // namespace ferrick::stt::DictationSettingsLinks
