#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::media {

/// Why the one-shot reader was given up for the stream helper.
enum class MediaReaderRefusal { TimedOut, CouldNotRun, UnreadableAnswer };

/// The sentence the Experimental page shows for a refusal.
QString message(MediaReaderRefusal refusal);

/// The person's choice of the one-shot reader (a short run of the helper when
/// asked) over the streaming helper, kept under "ferrick.media.jxaReaderEnabled"
/// (a Boolean; anything else means off), and the refusal of this run. Main thread.
class MediaReaderSettings
{
public:
    static constexpr bool defaultIsEnabled = false;
    static QString key() { return QStringLiteral("ferrick.media.jxaReaderEnabled"); }

    explicit MediaReaderSettings(platform::DefaultsStore &defaults);

    core::Observable<bool> isEnabled{defaultIsEnabled};
    /// In memory only: every launch begins without one.
    core::Observable<std::optional<MediaReaderRefusal>> refusal;
    /// Called after every setEnabled, changed or not.
    std::function<void()> onChanged;

    /// Stores the choice (also when unchanged), drops a refusal when turned
    /// off, then calls onChanged.
    void setEnabled(bool value);
    void noteRefusal(MediaReaderRefusal reason) { refusal.set(reason); }
    void clearRefusal() { refusal.set(std::nullopt); }

private:
    platform::DefaultsStore &m_defaults;
};

} // namespace ferrick::media
