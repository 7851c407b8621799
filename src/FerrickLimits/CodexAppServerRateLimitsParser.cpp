/*
 * Finds one answer in line-separated JSON output and reduces it to at most two complete windows.
 * decodeAnswer() first checks the types of a line and fills the Raw structs, in which members may
 * be missing; snapshot() then picks the line by id, chooses a set of limits and lets convert()
 * drop incomplete windows. A type error therefore rejects a whole line, while a missing number
 * costs only its window.
 */
#include "FerrickLimits/CodexAppServerRateLimitsParser.h"

#include "FerrickLimits/LimitsFiles.h"

#include <QJsonValue>

#include <map>

namespace ferrick::limits::CodexAppServerRateLimitsParser {

namespace {

using LimitsFiles::optionalInteger;
using LimitsFiles::optionalNumber;
using LimitsFiles::optionalObject;

// Each member is optional, because a missing number is accepted while decoding and sorted out
// later by convert().
struct RawWindow {
    std::optional<double> usedPercent;
    std::optional<double> resetsAt;
    std::optional<qint64> windowDurationMins;
};

struct RawRateLimits {
    std::optional<RawWindow> primary;
    std::optional<RawWindow> secondary;
};

struct RawAnswer {
    std::optional<qint64> id;
    // Kept apart from a failed decode: an answer with an error still matches its id and ends the
    // search.
    bool hasError = false;
    bool hasResult = false;
    std::optional<RawRateLimits> rateLimits;
    std::optional<std::map<QString, RawRateLimits>> rateLimitsByLimitId;
};

// False means a wrong type. A missing window is no failure: the result is true with out left
// empty.
bool decodeWindow(const QJsonObject &parent, const QString &key, std::optional<RawWindow> &out)
{
    out.reset();
    std::optional<QJsonObject> object;
    if (!optionalObject(parent, key, object))
        return false;
    if (!object)
        return true;
    RawWindow window;
    if (!optionalNumber(*object, QStringLiteral("usedPercent"), window.usedPercent)
        || !optionalNumber(*object, QStringLiteral("resetsAt"), window.resetsAt)
        || !optionalInteger(*object, QStringLiteral("windowDurationMins"), window.windowDurationMins))
        return false;
    // Assigned only after all three members have passed, so a failed decode leaves out empty.
    out = window;
    return true;
}

bool decodeRateLimits(const QJsonObject &object, RawRateLimits &out)
{
    return decodeWindow(object, QStringLiteral("primary"), out.primary)
        && decodeWindow(object, QStringLiteral("secondary"), out.secondary);
}

std::optional<RawAnswer> decodeAnswer(const QByteArray &line)
{
    const auto root = LimitsFiles::parseObject(line);
    if (!root)
        return std::nullopt;
    RawAnswer answer;
    if (!optionalInteger(*root, QStringLiteral("id"), answer.id))
        return std::nullopt;
    const QJsonValue error = root->value(QStringLiteral("error"));
    // An explicit null counts as no error, so an answer with "error": null and a result is still
    // used.
    answer.hasError = !error.isUndefined() && !error.isNull();
    std::optional<QJsonObject> result;
    if (!optionalObject(*root, QStringLiteral("result"), result))
        return std::nullopt;
    // A line without a result still decodes, so that snapshot() can recognise an error answer by
    // its id.
    if (!result)
        return answer;
    answer.hasResult = true;
    std::optional<QJsonObject> rateLimits;
    if (!optionalObject(*result, QStringLiteral("rateLimits"), rateLimits))
        return std::nullopt;
    if (rateLimits) {
        RawRateLimits decoded;
        if (!decodeRateLimits(*rateLimits, decoded))
            return std::nullopt;
        answer.rateLimits = decoded;
    }
    std::optional<QJsonObject> byId;
    if (!optionalObject(*result, QStringLiteral("rateLimitsByLimitId"), byId))
        return std::nullopt;
    if (byId) {
        std::map<QString, RawRateLimits> entries;
        for (auto it = byId->constBegin(); it != byId->constEnd(); ++it) {
            // Every entry is checked, not only the one used later: a single entry of the wrong
            // type rejects the line even if "codex" is well formed.
            if (!it.value().isObject())
                return std::nullopt;
            RawRateLimits decoded;
            if (!decodeRateLimits(it.value().toObject(), decoded))
                return std::nullopt;
            entries.emplace(it.key(), decoded);
        }
        answer.rateLimitsByLimitId = std::move(entries);
    }
    return answer;
}

std::optional<CodexLimitsWindow> convert(const std::optional<RawWindow> &window)
{
    // With usedPercent 42 and windowDurationMins 300 but no resetsAt, the window is dropped rather
    // than filled with a default.
    if (!window || !window->usedPercent || !window->resetsAt || !window->windowDurationMins)
        return std::nullopt;
    return CodexLimitsWindow{*window->usedPercent, *window->windowDurationMins, *window->resetsAt};
}

} // namespace

std::optional<CodexLimitsSnapshot> snapshot(const QByteArray &output, qint64 responseID, double measuredAt)
{
    std::optional<RawAnswer> answer;
    for (const QByteArray &line : LimitsFiles::lines(output)) {
        auto decoded = decodeAnswer(line);
        // A line without an id never equals responseID, so it is passed over. The first match ends
        // the search even if it turns out to be unusable; later lines with the same id are not
        // tried.
        if (decoded && decoded->id == responseID) {
            answer = std::move(decoded);
            break;
        }
    }
    if (!answer || answer->hasError || !answer->hasResult)
        return std::nullopt;
    std::optional<RawRateLimits> chosen = answer->rateLimits;
    if (answer->rateLimitsByLimitId) {
        // The entry replaces rateLimits as a whole; windows are not merged. If "codex" exists but
        // has no complete window, the result is none even when rateLimits had one.
        if (const auto codex = answer->rateLimitsByLimitId->find(QStringLiteral("codex"));
            codex != answer->rateLimitsByLimitId->end())
            chosen = codex->second;
    }
    if (!chosen)
        return std::nullopt;
    CodexLimitsSnapshot result{convert(chosen->primary), convert(chosen->secondary), measuredAt};
    // One complete window is enough; the other stays empty in the snapshot.
    if (!result.primary && !result.secondary)
        return std::nullopt;
    return result;
}

} // namespace ferrick::limits::CodexAppServerRateLimitsParser
