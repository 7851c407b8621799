#pragma once

#include "FerrickSettings/DictationModelSection.h"

#include <QWidget>

namespace ferrick::settings {

/// The dictation page: shown as the Dictation section of the settings page
/// (without its own "Dictation" header, which the page shell draws). Holds
/// the "Transcription model" section over the model downloader; it stores
/// nothing itself. Main thread only.
class DictationSettingsView final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        /// True: a "Dictation" header heads the page.
        bool showsSectionLabel = false;
        DictationModelSection::Inputs models;
    };

    explicit DictationSettingsView(Inputs inputs, QWidget *parent = nullptr);
    ~DictationSettingsView() override;

    DictationModelSection *modelSection() const { return m_models; }

private:
    DictationModelSection *m_models;
};

} // namespace ferrick::settings
