#pragma once

#include <functional>
#include <memory>

namespace ferrick::stt {

class DictationSettings;
class TranscriptionModelDownloader;
class TranscriptionModelID;

/// Makes a model that has just finished installing the chosen dictation model
/// while no installed model is chosen, so dictation works right after the first
/// download.
namespace InstalledModelAdoption {

/// Sets the downloader's onInstalled (replacing any earlier one). The settings
/// are held weakly: nothing happens once they are gone. `isInstalled` is the
/// catalogue's test (TranscriptionModelCatalog::isInstalled for the data folder).
void connect(TranscriptionModelDownloader &downloader, std::weak_ptr<DictationSettings> settings,
             std::function<bool(const TranscriptionModelID &)> isInstalled);

} // namespace InstalledModelAdoption

} // namespace ferrick::stt
