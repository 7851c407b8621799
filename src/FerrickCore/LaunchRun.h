#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ferrick::core {

/// One run as the crash watchdog recorded it in the runs file:
/// "<start> <end> <q|x|k> <build>", whole seconds since 1970.
struct LaunchRun {
    enum class Ending {
        Quit,       ///< "q": the program said it was quitting in order
        Unexpected, ///< "x": it ended without saying so
        Killed,     ///< "k": unexpected, and no crash report appeared
    };

    double start = 0; ///< seconds since 1970
    double end = 0;   ///< seconds since 1970
    Ending ending = Ending::Quit;
    QString build;

    double duration() const { return end - start; }

    /// The run on one line of the runs file, or nothing when the line is not
    /// exactly four space-separated fields (runs of spaces act as one; a tab is
    /// no separator) with integer start, end ≥ start, an ending letter and a
    /// build without whitespace.
    static std::optional<LaunchRun> parse(QStringView line);

    friend bool operator==(const LaunchRun &, const LaunchRun &) = default;
};

template<>
struct EnumTraits<LaunchRun::Ending> {
    static constexpr std::array cases = {
        EnumCase<LaunchRun::Ending>{LaunchRun::Ending::Quit, u"q"},
        EnumCase<LaunchRun::Ending>{LaunchRun::Ending::Unexpected, u"x"},
        EnumCase<LaunchRun::Ending>{LaunchRun::Ending::Killed, u"k"},
    };
};

} // namespace ferrick::core
