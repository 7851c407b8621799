#pragma once

#include "FerrickChassisTap/ChassisSamples.h"
#include "FerrickChassisTap/ChassisTapEvent.h"

#include <deque>
#include <optional>
#include <vector>

namespace ferrick::chassistap {

/// Turns a stream of motion samples into groups of knocks on the casing. A
/// knock is a short pulse well above the running noise level whose sideways
/// attack decides its side; knocks on one side within the grouping window of
/// each other form a group of up to three. Bursts of pulses (typing, a slam
/// that rattles on) lock taps out for a moment, and pulses that are slow, weak
/// or mostly vertical are not knocks. Time comes only from the samples, which
/// must be fed in time order. A plain value; one thread.
class ChassisTapDetector
{
public:
    struct Config {
        /// Lowers the trigger level as it grows (0 to 1 spans the levels; not clamped).
        double sensitivity = 0.7;
        /// How long after a tap the next one still joins its group, in seconds.
        double groupingWindow = 0.32;
        bool invertSides = false;
        /// Added to the sideways deviations before the side is decided, in g.
        double sideBias = 0;
        bool operator==(const Config &) const = default;

        /// The tuning the application uses.
        static Config standard() { return {}; }
    };

    // Fixed tuning.
    static constexpr double refractoryPeriod = 0.07;
    static constexpr double maxPulseWidth = 0.12;
    static constexpr double minCaptureTime = 0.032;
    static constexpr double attackWindow = 0.034;
    static constexpr double attackTau = 0.011;
    static constexpr double sideEnergyFloor = 0.0024;
    static constexpr double sidePeakFloor = 0.004;
    static constexpr double slowPulseWidth = 0.16;
    static constexpr double lowSNRFloor = 1.6;
    static constexpr double burstWindow = 0.5;
    static constexpr double burstLockout = 0.4;
    static constexpr int burstCount = 4;
    static constexpr double verticalZOverXRatio = 2.2;
    static constexpr double verticalMaxAttackX = 0.01;
    static constexpr int histMax = 96;

    explicit ChassisTapDetector(Config config = Config::standard());

    /// Feeds one sample; returns the group it decided (a timeout reached at
    /// this sample, or a group a knock closed), oldest first: empty or one.
    std::vector<ChassisTapEvent> ingest(const ChassisMotionSample &sample);

    const Config &config() const { return m_config; }
    double adaptiveNoise() const { return m_adaptiveNoise; }
    /// Taps in the open group (0: none open).
    int currentTapCount() const { return m_currentTapCount; }
    /// Until when taps are ignored after a burst.
    double typingUntil() const { return m_typingUntil; }
    std::size_t impulseCount() const { return m_impulseTimes.size(); }

private:
    void pushHistory(double x, double t);
    double preTapBaseline(double t) const;
    void accumulateAttack(const ChassisMotionSample &sample);
    void absorb(const ChassisMotionSample &sample);
    std::optional<ChassisTapEvent> finalizeCapture(double now);
    ChassisTapSide classifySide(double meanX, double peakX) const;

    Config m_config;

    double m_adaptiveNoise = 0.006;
    double m_emaMag = 0;
    double m_emaRaw = 1.0;
    double m_lastTapTime = -1.0;
    int m_currentTapCount = 0;
    ChassisTapSide m_currentSide = ChassisTapSide::Left;
    double m_groupDeadline = 0;

    bool m_capturing = false;
    double m_captureStart = 0;
    double m_capturePeakMag = 0;
    int m_captureSamples = 0;
    double m_baselineX = 0;
    double m_weightedX = 0;
    double m_weightSum = 0;
    double m_attackPeakX = 0;
    double m_attackAbsX = 0;
    double m_attackSumZ = 0;

    std::deque<double> m_histX;
    std::deque<double> m_histT;
    std::vector<double> m_impulseTimes;
    double m_typingUntil = -1.0;
};

} // namespace ferrick::chassistap
