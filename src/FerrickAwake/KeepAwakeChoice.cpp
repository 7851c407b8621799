/*
 * Maps the keep-awake menu's choices to their texts and to controller requests, and back again.
 * One table supplies the texts and the lengths, so a timed choice turned into a request can be
 * recognised later by its seconds. Choices without a fixed length are handled by their own cases
 * in both directions.
 */
#include "FerrickAwake/KeepAwakeChoice.h"

namespace ferrick::awake::KeepAwakeChoices {

namespace {
struct Row {
    KeepAwakeChoice choice;
    const char *menuTitle;
    const char *label;
    double seconds;
};
// Indexed by the enum's numeric value, so the rows must stand in the enum's order and a new choice
// needs its row at the same position. Zero seconds marks a row that has no length of its own.
constexpr std::array<Row, 9> rows{{
    {KeepAwakeChoice::Off, "Off", "Off", 0},
    {KeepAwakeChoice::Minutes30, "30 Minutes", "30 minutes", 1800},
    {KeepAwakeChoice::Hours1, "1 Hour", "1 hour", 3600},
    {KeepAwakeChoice::Hours2, "2 Hours", "2 hours", 7200},
    {KeepAwakeChoice::Hours4, "4 Hours", "4 hours", 14400},
    {KeepAwakeChoice::Hours8, "8 Hours", "8 hours", 28800},
    {KeepAwakeChoice::Hours12, "12 Hours", "12 hours", 43200},
    {KeepAwakeChoice::UntilTurnedOff, "Until I Turn It Off", "Until turned off", 0},
    {KeepAwakeChoice::WhileAgentsWork, "While Codex or Claude Works", "While Codex or Claude works", 0},
}};

const Row &rowOf(KeepAwakeChoice choice)
{
    return rows[std::size_t(choice)];
}
} // namespace

QString menuTitle(KeepAwakeChoice choice)
{
    return QString::fromUtf8(rowOf(choice).menuTitle);
}

QString label(KeepAwakeChoice choice)
{
    return QString::fromUtf8(rowOf(choice).label);
}

std::optional<KeepAwakeRequest> request(KeepAwakeChoice choice)
{
    switch (choice) {
    case KeepAwakeChoice::Off:
        return std::nullopt;
    case KeepAwakeChoice::UntilTurnedOff:
        return KeepAwakeRequest::indefinitely();
    case KeepAwakeChoice::WhileAgentsWork:
        return KeepAwakeRequest::whileAgentsWork();
    // Whatever is not named above is taken as timed, so a new untimed choice needs its own case or
    // it would request a duration of 0 s.
    default:
        return KeepAwakeRequest::duration(rowOf(choice).seconds);
    }
}

KeepAwakeChoice fromRequest(const std::optional<KeepAwakeRequest> &request)
{
    if (!request)
        return KeepAwakeChoice::Off;
    switch (request->kind) {
    case KeepAwakeRequest::Kind::Indefinitely:
        return KeepAwakeChoice::UntilTurnedOff;
    case KeepAwakeRequest::Kind::WhileAgentsWork:
        return KeepAwakeChoice::WhileAgentsWork;
    case KeepAwakeRequest::Kind::Duration:
        for (const Row &row : rows) {
            // Skipping zero keeps a zero-length request from matching an untimed row. The
            // comparison is exact: 3600 gives Hours1, while 5400 matches no row and falls through
            // to Off.
            if (row.seconds > 0 && row.seconds == request->seconds)
                return row.choice;
        }
        return KeepAwakeChoice::Off;
    }
    return KeepAwakeChoice::Off;
}

void apply(KeepAwakeChoice choice, KeepAwakeController &controller)
{
    if (const std::optional<KeepAwakeRequest> wanted = request(choice))
        controller.start(*wanted);
    else
        controller.stop();
}

} // namespace ferrick::awake::KeepAwakeChoices
