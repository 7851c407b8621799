#pragma once

namespace ferrick::chassistap {

/// One raw accelerometer reading in g, stamped in seconds on the monotonic
/// clock (the clock the sensor stamps with).
struct ChassisAccelSample {
    double x = 0;
    double y = 0;
    double z = 0;
    double t = 0;
    bool operator==(const ChassisAccelSample &) const = default;
};

/// One reading with gravity taken out: each axis minus its gravity estimate,
/// the length of that motion, the length of the raw reading, and its time.
struct ChassisMotionSample {
    double x = 0;
    double y = 0;
    double z = 0;
    double magnitude = 0;
    double rawMagnitude = 0;
    double t = 0;
    bool operator==(const ChassisMotionSample &) const = default;
};

} // namespace ferrick::chassistap
