#pragma once

#include <QStringList>

#include <functional>
#include <memory>

namespace ferrick::stt {

class DictationSettings;

/// Functions that read one value of the dictation settings at each call, for
/// the parts that run independently of the settings' owner (speech readers,
/// the file transcriber, the history store). Each holds the
/// settings weakly and gives a neutral value once they are gone. Main thread.
namespace DictationSettingsLinks {

/// cleanupEnabled; false once the settings are gone.
std::function<bool()> cleanupEnabled(std::weak_ptr<const DictationSettings> settings);
/// usesBuiltInLanguageHint; false once the settings are gone.
std::function<bool()> usesBuiltInLanguageHint(std::weak_ptr<const DictationSettings> settings);
/// The recogniser's hint words: the written side of the corrections and the
/// snippet triggers (WhisperPrompt::hintWords); none once the settings are gone.
std::function<QStringList()> hintWords(std::weak_ptr<const DictationSettings> settings);
/// historyRetentionDays; 0 (no age limit) once the settings are gone.
std::function<qint64()> historyRetentionDays(std::weak_ptr<const DictationSettings> settings);

} // namespace DictationSettingsLinks

} // namespace ferrick::stt
