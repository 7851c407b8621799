/*
 * Works out from plain values whether the test channel is armed, and words the console line for
 * it. arming() turns the kinds text, the bypass flag and two times into an Arming or nothing, and
 * armedLine() formats such an Arming. Neither keeps state, and the caller supplies the current
 * time.
 */
#include "FerrickPermissions/PermissionsTestControl.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ferrick::permissions::PermissionsTestControl {

namespace {

QStringView trimmed(QStringView piece)
{
    while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
        piece = piece.mid(1);
    while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
        piece.chop(1);
    return piece;
}

} // namespace

std::optional<Arming> arming(const std::optional<QString> &kinds, bool bypass, std::optional<double> armedAt,
                             double now)
{
    if (!kinds || kinds->isEmpty() || !armedAt || !std::isfinite(*armedAt))
        return std::nullopt;
    // The comparisons are negated so that a not-a-number `now` is refused too. With armedAt 1000,
    // `now` may run from 940 to 2800.
    if (!(now - *armedAt <= armExpirySeconds) || !(*armedAt - now <= futureSkewToleranceSeconds))
        return std::nullopt;
    Arming result;
    result.seenPrePrompt = bypass;
    // Only the exact text "all" counts here; " all" or "all,calendar" is read as a list.
    if (*kinds == u"all") {
        for (const PermissionKind kind : allPermissionKinds())
            result.forced.insert(kind);
    } else {
        for (const QStringView piece : QStringView(*kinds).split(u',', Qt::SkipEmptyParts))
            if (const auto kind = permissionKindFromRaw(trimmed(piece)))
                result.forced.insert(*kind);
    }
    if (result.forced.empty())
        return std::nullopt;
    return result;
}

QString armedLine(const Arming &arming)
{
    QStringList names;
    for (const PermissionKind kind : arming.forced)
        names.append(QLatin1Char('"') + rawValue(kind) + QLatin1Char('"'));
    // Sorts by text, so the line does not depend on the set's order of kinds.
    std::sort(names.begin(), names.end());
    QString line = QStringLiteral("[gate] permissions channel armed for [") + names.join(QStringLiteral(", "))
        + QLatin1Char(']');
    if (arming.seenPrePrompt)
        line += QStringLiteral(" (pre-prompt seeded as already shown)");
    return line;
}

} // namespace ferrick::permissions::PermissionsTestControl
