#pragma once

#include "FerrickSettings/ShortcutRecorderSetup.h"

#include "FerrickCore/HotkeyArrivalState.h"
#include "FerrickCore/HotkeyRejection.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QList>

#include <memory>

namespace ferrick::platform {
struct CapturedKeyPress;
}

namespace ferrick::settings {

/// The state and rules of one shortcut recorder, without drawing: listening
/// for a chord, checking it against the shortcut rules and the chords other
/// programs hold, handing an accepted one to the owner, the reset, the
/// suggestions and the arrival check. Its state outlives new specs from the
/// owner and ends with it: a listening recorder that is destroyed stops
/// listening (the count drops, swallowing resumes), and its pending arrival
/// check and time-out end with it. Main thread only.
class HotkeyRecorderModel final
{
public:
    static constexpr quint16 escapeKeyCode = 53;
    static constexpr double checkSeconds = 5;

    struct Status {
        QString text;
        bool isError = false;
        bool operator==(const Status &) const = default;
    };

    HotkeyRecorderModel(ShortcutRecorderSetup spec, HotkeyRecorderServices services);
    ~HotkeyRecorderModel();
    HotkeyRecorderModel(const HotkeyRecorderModel &) = delete;
    HotkeyRecorderModel &operator=(const HotkeyRecorderModel &) = delete;

    const ShortcutRecorderSetup &setup() const { return m_spec; }
    /// New inputs from the owner (after a pick); the recorder's state stays.
    void setSetup(ShortcutRecorderSetup spec);

    bool isListening() const { return m_listening; }
    const std::optional<core::HotkeyRejection> &rejection() const { return m_rejection; }
    const std::optional<core::HotkeyCombination> &lastRefused() const { return m_lastRefused; }
    core::HotkeyArrivalState checkState() const { return m_checkState; }

    /// The chip's action; nothing while listening or when it cannot listen.
    void startListening();
    void stopListening();
    /// A key pressed while listening.
    void handle(const platform::CapturedKeyPress &press);
    /// "Reset": the default combination goes to the owner.
    void resetToDefault();
    /// A suggestion was chosen.
    void choose(const core::HotkeyCombination &suggestion);
    /// "Check it": waits up to checkSeconds for the shortcut to arrive. A
    /// chord recorded and accepted begins it too.
    void beginCheck();
    /// Ends the check this recorder began: its time-out is dropped and a check
    /// still waiting goes back to idle (the shortcut's next press is a real one).
    void cancelCheck();

    Status status() const;
    bool showsCheck() const;
    bool showsReset() const;
    /// Up to three free alternatives, when they are offered.
    QList<core::HotkeyCombination> suggestions() const;

    QString chipText() const;
    QString chipSpokenLabel() const;
    QString checkSpokenLabel() const;
    QString resetSpokenLabel() const;
    static QString suggestionSpokenLabel(const core::HotkeyCombination &suggestion);
    QString suggestionsSpokenLabel() const;

    /// Called after every change of what the recorder shows.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    void accept(const core::HotkeyCombination &combination);
    void refuse(const core::HotkeyCombination &combination, core::HotkeyRejection rejection);
    void pick(const core::HotkeyCombination &combination);
    void endCheck();

    ShortcutRecorderSetup m_spec;
    HotkeyRecorderServices m_services;
    bool m_listening = false;
    std::optional<core::HotkeyRejection> m_rejection;
    std::optional<core::HotkeyCombination> m_lastRefused;
    core::HotkeyArrivalState m_checkState = core::HotkeyArrivalState::Idle;
    core::Subscription m_capture;
    /// The arrival check this recorder began last, while its time-out runs.
    core::HotkeyArrivalCheck *m_checking = nullptr;
    platform::ScheduledTask m_checkTimeout;
    /// Raised for every key handled, so an ownership answer for an older key is dropped.
    quint64 m_keyGeneration = 0;
    std::shared_ptr<HotkeyRecorderModel *> m_alive;
    core::Signal<> m_changed;
};

} // namespace ferrick::settings
