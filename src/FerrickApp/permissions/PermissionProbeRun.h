#pragma once

#include "FerrickPermissions/PermissionReport.h"

#include <QStringList>

#include <sys/types.h>

#include <optional>

namespace ferrick::app {

/// The permission probes of Ondrel's command line, answered before the launch
/// guard (a probe never touches its records, starts no watchdog and builds no
/// application delegate):
///   --request-permission=<kind>      ask with Ondrel's dialog, print "<kind> <state>"
///   --print-permissions[=<path>]     print the JSON report (and write it to <path>)
///   --print-permissions-unattributed read it although the start is not attributable
/// Exit statuses: 0 answered or printed; 2 unknown kind, empty path or failed
/// write; 3 start not attributable; 4 no answer within 30 s (or no display to ask on).
namespace PermissionProbeRun {

/// How this process was started, as far as attribution cares.
struct StartFacts {
    pid_t parentPid = 0;
    /// The parent's program name (/proc/<ppid>/comm).
    QString parentName;
    /// This process leads its own session (started detached: the opener, a relaunch).
    bool leadsOwnSession = false;
};

/// The one rule: a start is attributable to Ondrel itself when the session's
/// service manager started it (parent pid 1, or a parent named "systemd") or
/// it was started detached through the opener (it leads its own session).
/// Attributable starts read as the report's "launchd" attribution.
permissions::PermissionReadAttribution attribution(const StartFacts &facts);
/// The facts of this process, read from the kernel.
StartFacts currentStartFacts();

/// Runs the probe the arguments name and returns its exit status; none when
/// no probe option is present (a normal launch follows).
std::optional<int> run(int argc, char **argv);

} // namespace PermissionProbeRun

} // namespace ferrick::app
