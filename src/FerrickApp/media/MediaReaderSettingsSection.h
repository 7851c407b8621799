#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

class QLabel;

namespace ferrick::design {
class DSSettingsToggleRow;
}
namespace ferrick::media {
class MediaReaderSettings;
}

namespace ferrick::app {

/// The Now Playing reader row of the Experimental page: the switch for the
/// one-shot reader and, while it has been refused this run, the reason in the
/// danger colour. Follows the settings while shown. Main thread.
class MediaReaderSettingsSection final : public QWidget
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Read Now Playing without a background helper");

    explicit MediaReaderSettingsSection(media::MediaReaderSettings &settings, QWidget *parent = nullptr);
    ~MediaReaderSettingsSection() override;

    design::DSSettingsToggleRow *toggle() const { return m_toggle; }
    /// The refusal's sentence; hidden while there is none.
    QLabel *refusalLabel() const { return m_refusal; }

private:
    void follow();

    media::MediaReaderSettings &m_settings;
    design::DSSettingsToggleRow *m_toggle = nullptr;
    QLabel *m_refusal = nullptr;
    core::Subscription m_enabledWatch;
    core::Subscription m_refusalWatch;
};

} // namespace ferrick::app
