#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace ferrick::core {

/// How the previous run ended when it did not quit in order, from the
/// last-exit file the crash watchdog writes ("kind=…", "at=…", "started=…",
/// "uptime=…", "signal=…", "report=…" lines).
struct LastExit {
    enum class Kind {
        Crash,  ///< "crash": a crash report of the run was found
        Killed, ///< "killed": none was found
    };

    /// The two texts of the settings page and the safe-mode menu.
    struct SettingsRow {
        QString label;
        QString value;
        friend bool operator==(const SettingsRow &, const SettingsRow &) = default;
    };

    Kind kind = Kind::Crash;
    double at = 0;     ///< seconds since 1970, when the record was written
    double uptime = 0; ///< seconds from the run's start to `at`
    std::optional<QString> signal;

    /// The record in the file's text, or nothing when "kind" is not exactly
    /// "crash" or "killed" or "at" is not an integer. A later key replaces an
    /// earlier one; an unreadable uptime is 0; an empty signal is none.
    static std::optional<LastExit> parse(QStringView text);

    /// "Last crash" or "Last exit", and `at` as "d MMM yyyy, HH:mm" in the zone
    /// and locale, followed by " · " and the signal, or for a killed run without
    /// one by " · no crash report: ended by the system or by a person".
    SettingsRow settingsRow(const QTimeZone &timeZone, const QLocale &locale) const;

    friend bool operator==(const LastExit &, const LastExit &) = default;
};

template<>
struct EnumTraits<LastExit::Kind> {
    static constexpr std::array cases = {
        EnumCase<LastExit::Kind>{LastExit::Kind::Crash, u"crash"},
        EnumCase<LastExit::Kind>{LastExit::Kind::Killed, u"killed"},
    };
};

} // namespace ferrick::core
