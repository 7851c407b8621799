/*
 * Builds artificial accelerometer readings. The constructor lays down noisy rest, and each shock
 * is then added onto the samples already there, so shocks may overlap.
 */
#include "ChassisRecordings.h"

#include <cmath>
#include <numbers>
#include <random>

namespace ferrick::chassistap::testsupport {

ChassisRecording::ChassisRecording(double seconds, double start)
    : m_start(start)
{
    // The fixed seed gives the same noise on each run, so a detection near a threshold does not
    // come and go.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.0015);
    const int count = int(seconds * rate);
    m_samples.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        m_samples.push_back({noise(random), noise(random), 1.0 + noise(random), start + i / rate});
}

void ChassisRecording::addRing(double at, double x, double z, double frequency, double decaySeconds)
{
    for (ChassisAccelSample &sample : m_samples) {
        // After eight decay times the ring has shrunk to about 0.0003 of its size and is left out;
        // for a knock that is 0.064 s.
        const double dt = sample.t - (m_start + at);
        if (dt < 0 || dt > decaySeconds * 8)
            continue;
        const double wave = std::sin(2 * std::numbers::pi * frequency * dt) * std::exp(-dt / decaySeconds);
        sample.x += x * wave;
        sample.z += z * wave;
    }
}

ChassisRecording &ChassisRecording::knock(double at, double amplitude)
{
    addRing(at, amplitude, 0.3 * std::abs(amplitude), 60, 0.008);
    return *this;
}

ChassisRecording &ChassisRecording::keystroke(double at)
{
    addRing(at, 0.004, 0.08, 60, 0.008);
    return *this;
}

ChassisRecording &ChassisRecording::slam(double at)
{
    addRing(at, 0.6, 0.9, 25, 0.09);
    return *this;
}

} // namespace ferrick::chassistap::testsupport
