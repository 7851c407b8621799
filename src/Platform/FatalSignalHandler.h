#pragma once

#include <QByteArray>
#include <QString>

namespace ferrick::platform {

/// Writes a crash report when the process dies of a fatal signal (SIGSEGV,
/// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), since Linux writes none
/// that the crash watchdog could find.
///
/// The report is a small text file: the caller's preamble, then
///   "signal" : "SIGSEGV",
///   "code" : <si_code>,
///   "address" : "0x…"
/// on lines of their own, then a backtrace. The handler is async-signal-safe: the
/// path and preamble are copied at install time, it runs on an alternate stack
/// (so a stack overflow of the installing thread is reported too), uses only open/write/close and the
/// backtrace functions (loaded at install time), then restores the default
/// action and raises the signal again, so the process still ends as the signal
/// demands (core dump included).
namespace FatalSignalHandler {

/// Installs the handler for every fatal signal. `reportPath` must lie in an
/// existing folder; an existing file there is replaced (never followed through
/// a symbolic link). Returns false, installing nothing, when the path or
/// preamble is too long (4095 and 1023 bytes) or the alternate stack cannot be
/// set up. A second call replaces the path and preamble.
bool install(const QString &reportPath, const QByteArray &preamble);

/// "SIGSEGV" and so on for the signals above, plus SIGTERM, SIGINT, SIGHUP,
/// SIGKILL; "SIG<number>" is not produced: unknown numbers give "UNKNOWN".
const char *signalName(int signalNumber);

} // namespace FatalSignalHandler

} // namespace ferrick::platform
