#pragma once

#include "FerrickChassisTap/ChassisSamples.h"

#include <vector>

namespace ferrick::chassistap::testsupport {

/// Readings at 800 a second of a computer at rest (gravity on z, a little
/// sensor noise), with knocks and other shocks laid over it.
class ChassisRecording
{
public:
    static constexpr double rate = 800;

    /// `seconds` of rest, starting at `start` (seconds on the monotonic clock).
    explicit ChassisRecording(double seconds, double start = 100.0);

    /// Times are seconds after the start.
    /// A knock on the side at `at`: a sideways ring of 60 Hz dying within a few
    /// milliseconds, `amplitude` g, positive towards the right.
    ChassisRecording &knock(double at, double amplitude);
    /// A key pressed at `at`: a mostly vertical pulse with little sideways motion.
    ChassisRecording &keystroke(double at);
    /// The lid slammed at `at`: a large shock that rings on for half a second.
    ChassisRecording &slam(double at);

    const std::vector<ChassisAccelSample> &samples() const { return m_samples; }
    double start() const { return m_start; }

private:
    void addRing(double at, double x, double z, double frequency, double decaySeconds);

    double m_start;
    std::vector<ChassisAccelSample> m_samples;
};

} // namespace ferrick::chassistap::testsupport
