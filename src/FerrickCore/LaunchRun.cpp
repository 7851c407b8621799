/*
 * Turns one line of the runs file into a run by checking its four fields in turn, giving up at the
 * first that does not fit.
 */
#include "FerrickCore/LaunchRun.h"

#include "FerrickCore/NumberParsing.h"

#include <QList>

namespace ferrick::core {

std::optional<LaunchRun> LaunchRun::parse(QStringView line)
{
    const auto pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return std::nullopt;
    const auto start = NumberParsing::parseInteger(pieces[0]);
    const auto end = NumberParsing::parseInteger(pieces[1]);
    // Equal start and end pass, so a run of zero seconds is kept.
    if (!start || !end || *end < *start)
        return std::nullopt;
    const auto ending = fromRaw<Ending>(pieces[2]);
    if (!ending)
        return std::nullopt;
    for (QChar c : pieces[3])
        if (c.isSpace())
            return std::nullopt;
    return LaunchRun{double(*start), double(*end), *ending, pieces[3].toString()};
}

} // namespace ferrick::core
