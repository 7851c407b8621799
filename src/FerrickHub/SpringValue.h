#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrick::hub {

/// A damped spring: `response` is the period of the undamped oscillation in
/// seconds, `dampingRatio` 1 for critical damping.
struct SpringValue {
    double value = 0;
    double velocity = 0;
    double target = 0;
    double response = 0.3;
    double dampingRatio = 1.0;

    static SpringValue atRest(double value, double response = 0.3, double dampingRatio = 1.0)
    {
        return {value, 0, value, response, dampingRatio};
    }
    /// At the target at once, not moving.
    void jump(double to)
    {
        value = target = to;
        velocity = 0;
    }
    void aim(double to, double newResponse, double newDampingRatio)
    {
        target = to;
        response = newResponse;
        dampingRatio = newDampingRatio;
    }
    /// Integrates over `dt` in sub-steps of at most 0.5 ms; nothing for dt ≤ 0
    /// or a response ≤ 0.
    void step(double dt)
    {
        if (!(dt > 0) || !(response > 0))
            return;
        const int n = std::max(1, int(std::ceil(dt / 0.0005)));
        const double h = dt / n;
        const double omega = 2 * std::numbers::pi / response;
        const double damping = 4 * std::numbers::pi * dampingRatio / response;
        for (int i = 0; i < n; ++i) {
            velocity += h * (-omega * omega * (value - target) - damping * velocity);
            value += h * velocity;
        }
    }
    bool isSettled() const { return std::abs(value - target) < 0.01 && std::abs(velocity) < 0.01; }

    friend bool operator==(const SpringValue &, const SpringValue &) = default;
};

/// A value moving toward its target at 1 / `duration` per second.
struct LinearTween {
    double value = 0;
    double target = 0;
    double duration = 0.1;

    void aim(double to, double newDuration)
    {
        target = to;
        duration = newDuration;
    }
    void step(double dt)
    {
        if (!(dt > 0) || !(duration > 0))
            return;
        const double stepSize = dt / duration;
        if (std::abs(target - value) <= stepSize)
            value = target;
        else
            value += target > value ? stepSize : -stepSize;
    }

    friend bool operator==(const LinearTween &, const LinearTween &) = default;
};

} // namespace ferrick::hub
