#pragma once

#include "Platform/HotkeyEventTransport.h"

#include <QByteArray>

#include <memory>

namespace ferrick::platform {

class MainQueue;
class QtKeyEventFilter;

/// The fallback keyboard transport, for while the active X11 transport cannot
/// start: RECORD alone observes every application's keys listen-only, and an
/// event filter sees the keys typed into Ondrel's own windows. Both call the
/// handler on the main thread. Only keys inside Ondrel's windows can be
/// swallowed; for every other key the answer is ignored. Nothing is grabbed, so
/// setClaimedChords() is ignored.
///
/// While one of Ondrel's windows has the focus its keys come through the
/// filter, and RECORD's copies of them are dropped so that no key is routed
/// twice. Without RECORD (or without a reachable display) only the filter runs.
/// The interrupted function is called (on the main thread) when the RECORD
/// connection is lost, since releases of held keys may then never be seen.
class X11FallbackHotkeyTransport final : public HotkeyEventTransport
{
public:
    /// `mainQueue` carries RECORD's events to the main thread and must outlive
    /// the transport. `displayName` empty means $DISPLAY.
    explicit X11FallbackHotkeyTransport(MainQueue &mainQueue, QByteArray displayName = {});
    ~X11FallbackHotkeyTransport() override;

    /// Main thread. True when the filter or RECORD now runs (false only when
    /// neither could start; then nothing stays installed). A start while
    /// running stops first, so the new handler replaces the old one.
    bool start(Handler handler, Interrupted interrupted) override;
    /// Main thread. Events RECORD saw before the call and that are still on
    /// their way to the main thread are dropped.
    void stop() override;
    /// Main thread. Stops, and returns in order the events RECORD saw before
    /// the call that had not reached the handler yet (none while one of
    /// Ondrel's windows has the focus: its keys come through the filter).
    std::vector<core::HotkeyKeyEvent> stopHandingOver() override;

    bool isRunning() const;
    /// Whether the RECORD half runs (false without RECORD or a display).
    bool isObservingOtherApplications() const;

    /// The filter over Ondrel's own windows (installed while running).
    QtKeyEventFilter &keyEventFilter();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
