/*
 * Runs a two-state machine over the samples. While waiting, ingest() compares the motion with a
 * level drawn from the running noise; while capturing, it gathers the pulse until it has died down
 * or run too long. finalizeCapture() then judges the pulse and counts it into the open group,
 * whose side, count and deadline outlive the capture. A group ends at its deadline, at its third
 * tap or at a clear knock on the other side.
 */
#include "FerrickChassisTap/ChassisTapDetector.h"

#include <algorithm>
#include <cmath>

namespace ferrick::chassistap {

namespace {

constexpr double slowAverageWeight = 0.02;
constexpr double noiseFloor = 0.0035;
constexpr double noiseCeiling = 0.03;
constexpr double rawDeviationFloor = 0.022;
constexpr double strongOtherSideX = 0.008;
constexpr int maxCaptureSamples = 100;

} // namespace

ChassisTapDetector::ChassisTapDetector(Config config)
    : m_config(config)
{
    m_impulseTimes.reserve(burstCount);
}

std::vector<ChassisTapEvent> ChassisTapDetector::ingest(const ChassisMotionSample &sample)
{
    std::vector<ChassisTapEvent> events;
    const double t = sample.t;
    const double s = m_config.sensitivity;

    // A group whose deadline passed closes at its deadline.
    if (m_currentTapCount >= 1 && m_groupDeadline <= t) {
        events.push_back({m_currentSide, m_currentTapCount, m_groupDeadline});
        m_currentTapCount = 0;
    }
    pushHistory(sample.x, t);
    m_emaMag = slowAverageWeight * sample.magnitude + (1 - slowAverageWeight) * m_emaMag;
    m_emaRaw = slowAverageWeight * sample.rawMagnitude + (1 - slowAverageWeight) * m_emaRaw;

    const double base = 0.05 + (0.012 - 0.05) * s;
    // Only quiet samples feed the noise level, so a knock does not raise the threshold it is
    // measured against.
    if (sample.magnitude < 0.9 * base)
        m_adaptiveNoise = slowAverageWeight * sample.magnitude + (1 - slowAverageWeight) * m_adaptiveNoise;
    if (m_adaptiveNoise <= noiseFloor)
        m_adaptiveNoise = noiseFloor;
    else if (m_adaptiveNoise > noiseCeiling)
        m_adaptiveNoise = noiseCeiling;
    // At sensitivity 0.7 base is 0.0234, so the threshold is 0.0206 until the noise level passes
    // about 0.0095; above that, 2.16 times the noise takes over.
    const double threshold = std::max(0.88 * base, (3 - 1.2 * s) * m_adaptiveNoise);
    const bool triggers = sample.magnitude > threshold || sample.magnitude - m_emaMag > threshold;

    if (!m_capturing) {
        if (!triggers)
            return events;
        const double rawDeviation = std::abs(sample.rawMagnitude - m_emaRaw);
        if (!(rawDeviation > rawDeviationFloor && rawDeviation > 0.65 * threshold))
            return events;
        // Measured from the end of the last counted tap; rejected pulses do not move that time.
        if (t - m_lastTapTime < refractoryPeriod)
            return events;
        m_capturing = true;
        m_captureStart = t;
        m_capturePeakMag = sample.magnitude;
        m_captureSamples = 1;
        m_baselineX = preTapBaseline(t);
        m_weightedX = m_weightSum = m_attackPeakX = m_attackAbsX = m_attackSumZ = 0;
        accumulateAttack(sample);
        // The opening sample never ends a capture.
        return events;
    }

    absorb(sample);
    const double width = t - m_captureStart;
    // With a peak of 0.1 the pulse has decayed below 0.035, but not before 32 ms, which leaves
    // time to gather nearly the whole attack window.
    const bool decayed = sample.magnitude < 0.35 * m_capturePeakMag && width >= minCaptureTime;
    if (decayed || width > maxPulseWidth || m_captureSamples > maxCaptureSamples) {
        if (std::optional<ChassisTapEvent> event = finalizeCapture(t))
            events.push_back(*event);
    }
    return events;
}

void ChassisTapDetector::pushHistory(double x, double t)
{
    m_histX.push_back(x);
    m_histT.push_back(t);
    while (m_histX.size() > std::size_t(histMax)) {
        m_histX.pop_front();
        m_histT.pop_front();
    }
}

double ChassisTapDetector::preTapBaseline(double t) const
{
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < m_histX.size(); ++i) {
        const double age = t - m_histT[i];
        // Skipping the newest 12 ms keeps the knock's own onset out of its baseline. At 800
        // readings a second the 96 kept samples span 0.12 s, enough for this window.
        if (age > 0.012 && age < 0.1) {
            sum += m_histX[i];
            ++count;
        }
    }
    return count < 4 ? 0 : sum / count;
}

void ChassisTapDetector::accumulateAttack(const ChassisMotionSample &sample)
{
    const double dt = sample.t - m_captureStart;
    if (dt > attackWindow)
        return;
    // Early samples decide the side: the opening one weighs 1, one 11 ms later about 0.37.
    const double w = std::exp(-dt / attackTau);
    const double dx = sample.x - m_baselineX;
    m_weightedX += w * dx;
    m_weightSum += w;
    m_attackSumZ += w * sample.z;
    if (std::abs(dx) > m_attackAbsX) {
        m_attackPeakX = dx;
        m_attackAbsX = std::abs(dx);
    }
}

void ChassisTapDetector::absorb(const ChassisMotionSample &sample)
{
    ++m_captureSamples;
    if (sample.magnitude > m_capturePeakMag)
        m_capturePeakMag = sample.magnitude;
    accumulateAttack(sample);
}

std::optional<ChassisTapEvent> ChassisTapDetector::finalizeCapture(double now)
{
    m_capturing = false;
    // Results are copied out first because the capture state is cleared below, ahead of every
    // return.
    const double attackAbsX = m_attackAbsX;
    const double attackPeakX = m_attackPeakX;
    const double snr = m_adaptiveNoise > 0 ? m_capturePeakMag / m_adaptiveNoise : 99;
    const bool hasWeight = m_weightSum > 1e-9;
    const double meanX = hasWeight ? m_weightedX / m_weightSum : attackPeakX;
    const double meanZ = hasWeight ? m_attackSumZ / m_weightSum : 0;
    // A capture ends at the first sample past 0.12 s, so only a gap in the samples can stretch it
    // beyond this limit.
    const bool tooSlow = now - m_captureStart > slowPulseWidth;
    const bool tooWeak = snr < lowSNRFloor;
    // A mean of 0.03 on z against 0.004 on x is vertical, unless the sideways peak reaches 0.01.
    const bool vertical = std::abs(meanZ) > verticalZOverXRatio * std::abs(meanX) && attackAbsX < verticalMaxAttackX;
    m_capturePeakMag = 0;
    m_captureSamples = 0;
    m_baselineX = m_weightedX = m_weightSum = m_attackPeakX = m_attackAbsX = m_attackSumZ = 0;
    if (tooSlow || tooWeak || vertical)
        return std::nullopt;

    m_impulseTimes.push_back(now);
    std::erase_if(m_impulseTimes, [&](double time) { return !(now - time < burstWindow); });
    if (int(m_impulseTimes.size()) >= burstCount) {
        // Four knocks in half a second are typing or rattling, not a person knocking.
        m_typingUntil = now + burstLockout;
        m_impulseTimes.clear();
        return std::nullopt;
    }
    // Pulses during the lockout were already recorded above, so four more close together renew it.
    // An open group is left alone and still closes at its deadline.
    if (now < m_typingUntil)
        return std::nullopt;

    const ChassisTapSide side = classifySide(meanX, attackPeakX);
    m_lastTapTime = now;
    if (m_currentTapCount == 0) {
        m_currentTapCount = 1;
        m_currentSide = side;
        m_groupDeadline = now + m_config.groupingWindow;
        return std::nullopt;
    }
    // A weak knock that seems to come from the other side, with a peak of 0.008 or less, joins the
    // open group and takes its side.
    if (side != m_currentSide && attackAbsX > strongOtherSideX) {
        // A clear knock on the other side ends the open group and starts its own.
        const ChassisTapEvent closed{m_currentSide, m_currentTapCount, now};
        m_currentTapCount = 1;
        m_currentSide = side;
        m_groupDeadline = now + m_config.groupingWindow;
        return closed;
    }
    ++m_currentTapCount;
    m_groupDeadline = now + m_config.groupingWindow;
    // Three is the largest group, so it is reported at once, while one or two taps wait for the
    // deadline.
    if (m_currentTapCount >= 3) {
        m_currentTapCount = 0;
        return ChassisTapEvent{m_currentSide, 3, now};
    }
    return std::nullopt;
}

ChassisTapSide ChassisTapDetector::classifySide(double meanX, double peakX) const
{
    const double m = meanX + m_config.sideBias;
    const double p = peakX + m_config.sideBias;
    const double signedM = m_config.invertSides ? -m : m;
    const double signedP = m_config.invertSides ? -p : p;
    // The mean decides when it is large enough, then the peak, then the bare sign of the mean.
    // With no bias or inversion, a mean of 0.001 and a peak of -0.005 give Left.
    if (std::abs(m) >= sideEnergyFloor)
        return signedM > 0 ? ChassisTapSide::Right : ChassisTapSide::Left;
    if (std::abs(p) >= sidePeakFloor)
        return signedP > 0 ? ChassisTapSide::Right : ChassisTapSide::Left;
    return signedM >= 0 ? ChassisTapSide::Right : ChassisTapSide::Left;
}

} // namespace ferrick::chassistap
