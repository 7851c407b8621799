#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/WelcomeModelPresentation.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::stt {
class DictationSettings;
class TranscriptionModelDownloader;
}

namespace ferrick::welcome {

/// The speech model the welcome offers and what downloads it: the logic of
/// the model card on the setup page and the dictation try-it page. The
/// downloader and the settings must outlive the value.
struct WelcomeModelSetup {
    stt::TranscriptionModelDownloader *downloader = nullptr;
    /// The catalogue's first offered model.
    stt::TranscriptionModel model;
    stt::DictationSettings *settings = nullptr;
    /// Whether a model's files are in place (the catalogue's test for the data folder).
    std::function<bool(const stt::TranscriptionModelID &)> isInstalledTest;

    /// The catalogue's first offered model; none when nothing is offered
    /// (then the welcome shows no model card). When `servedForTest` accepts
    /// some offered models (a test build that serves them itself), the first
    /// of those, so the model the welcome downloads is one the test can serve.
    static std::optional<stt::TranscriptionModel>
    offeredModel(const std::function<bool(const stt::TranscriptionModelID &)> &servedForTest = {});

    bool isInstalled() const;
    /// The dictation settings chose this model.
    bool isChosen() const;
    /// Installed and chosen: the setup page's speech model row is on.
    bool isReady() const;

    /// The setup page's card: the model's real installed and chosen standing.
    stt::WelcomeModelPresentation presentation() const;
    /// The same with the installed standing given (as a look found it), so
    /// that drawing the card reads no file.
    stt::WelcomeModelPresentation presentation(bool installed) const;
    /// The try-it page's card, shown only while the model is not installed.
    stt::WelcomeModelPresentation notInstalledPresentation() const;
    /// Download and Retry both start a fresh download.
    void download() const;
    void cancel() const;

    /// Spoken labels of the card's controls.
    QString downloadAccessibilityLabel() const;
    QString cancelAccessibilityLabel() const;
    QString retryAccessibilityLabel() const;
    QString progressAccessibilityLabel() const;
    /// The spoken label of the button for `action`; empty for none.
    QString accessibilityLabel(stt::WelcomeModelPresentation::Action action) const;

    /// Calls `handler` after the model's download state or the chosen model changed.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) const;
};

} // namespace ferrick::welcome
