#pragma once

#include <QString>

#include <cmath>
#include <optional>

namespace ferrick::stt {

/// How the input path was set up at one point of a capture start.
struct MicInputObservation {
    enum class Phase { BeforeStart, AfterStart };

    Phase phase = Phase::BeforeStart;
    /// The source the capturer was asked to open; nothing for the system input.
    std::optional<QString> requestedDeviceID;
    /// The source whose nominal rate was read (requested, else the default input).
    QString referenceDeviceID;
    /// The source the engine reports as current; empty when unknown.
    QString engineDeviceID;
    double nominalRate = 0;
    double hardwareInputRate = 0;
    double nodeRate = 0;
    bool isRunning = false;
    bool rolledBack = false;

    static QString phaseName(Phase p) { return p == Phase::BeforeStart ? QStringLiteral("beforeStart") : QStringLiteral("afterStart"); }

    bool rateMatchesNominal() const
    {
        return nominalRate > 0 && nodeRate > 0 && std::fabs(nominalRate - nodeRate) <= 1.0;
    }
    /// Nothing without a requested device; else whether the engine is on it.
    std::optional<bool> engineOnRequestedDevice() const
    {
        if (!requestedDeviceID)
            return std::nullopt;
        return *requestedDeviceID == engineDeviceID;
    }

    bool operator==(const MicInputObservation &) const = default;
};

} // namespace ferrick::stt
