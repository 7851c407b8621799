#pragma once

namespace ferrick::chassistap {

/// An exponential moving average of one quantity: the first value seeds it,
/// every later one moves it by `alpha` of the difference.
struct ChassisEMA {
    double alpha = 0;
    double value = 0;
    bool initialised = false;

    /// Feeds `v` and returns the new average.
    double update(double v);
};

/// Splits raw readings into gravity (a very slow average per axis) and motion
/// (the rest). The first reading seeds the averages, so its motion is zero.
struct ChassisGravityFilter {
    static constexpr double alpha = 0.0025;

    struct Linearized {
        double x = 0;
        double y = 0;
        double z = 0;
        double magnitude = 0;
        double rawMagnitude = 0;
    };

    ChassisEMA gravityX{alpha};
    ChassisEMA gravityY{alpha};
    ChassisEMA gravityZ{alpha};

    Linearized update(double rawX, double rawY, double rawZ);
};

} // namespace ferrick::chassistap
