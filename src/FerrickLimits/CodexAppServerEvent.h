#pragma once

#include "FerrickCore/EnumTraits.h"
#include "FerrickLimits/CodexAppServerFetching.h"
#include "Platform/Logger.h"

namespace ferrick::limits {

/// What the app-server source reports about a session. The last six follow
/// CodexAppServerFailure case for case.
enum class CodexAppServerEvent {
    Started,
    SnapshotTaken,
    NotFound,
    UntrustedSignature,
    NoTrustedCandidate,
    CouldNotLaunch,
    InitializeTimedOut,
    RequestTimedOut,
    NoUsableAnswer,
    NotSignedIn,
    Cancelled,
};

/// The event logged for a failure (its position plus five).
CodexAppServerEvent eventFor(CodexAppServerFailure failure);

/// Receives the source's events.
class CodexAppServerLogging
{
public:
    virtual ~CodexAppServerLogging() = default;
    /// Called from the source's session thread.
    virtual void log(CodexAppServerEvent event) = 0;
};

/// Logs each event's raw value (e.g. "snapshotTaken") at notice level under
/// "app.ferrick" / "codex-limits". Only the event's name: never a payload, an
/// error text or anything the child printed.
class LoggerCodexAppServerLogger final : public CodexAppServerLogging
{
public:
    LoggerCodexAppServerLogger();
    void log(CodexAppServerEvent event) override;

private:
    platform::Logger m_logger;
};

} // namespace ferrick::limits

template<>
struct ferrick::core::EnumTraits<ferrick::limits::CodexAppServerEvent> {
    using E = ferrick::limits::CodexAppServerEvent;
    static constexpr std::array cases = {
        EnumCase<E>{E::Started, u"started"},
        EnumCase<E>{E::SnapshotTaken, u"snapshotTaken"},
        EnumCase<E>{E::NotFound, u"notFound"},
        EnumCase<E>{E::UntrustedSignature, u"untrustedSignature"},
        EnumCase<E>{E::NoTrustedCandidate, u"noTrustedCandidate"},
        EnumCase<E>{E::CouldNotLaunch, u"couldNotLaunch"},
        EnumCase<E>{E::InitializeTimedOut, u"initializeTimedOut"},
        EnumCase<E>{E::RequestTimedOut, u"requestTimedOut"},
        EnumCase<E>{E::NoUsableAnswer, u"noUsableAnswer"},
        EnumCase<E>{E::NotSignedIn, u"notSignedIn"},
        EnumCase<E>{E::Cancelled, u"cancelled"},
    };
};
