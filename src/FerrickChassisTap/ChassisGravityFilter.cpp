/*
 * Subtracts a slow running average from each axis, so that what remains is motion.
 */
#include "FerrickChassisTap/ChassisGravityFilter.h"

#include <cmath>

namespace ferrick::chassistap {

double ChassisEMA::update(double v)
{
    if (!initialised) {
        value = v;
        initialised = true;
    } else {
        value = v * alpha + (1 - alpha) * value;
    }
    return value;
}

ChassisGravityFilter::Linearized ChassisGravityFilter::update(double rawX, double rawY, double rawZ)
{
    Linearized out;
    // The average takes the reading in before it is subtracted, so a 1 g jump from a settled
    // average shows as 0.9975 g.
    out.x = rawX - gravityX.update(rawX);
    out.y = rawY - gravityY.update(rawY);
    out.z = rawZ - gravityZ.update(rawZ);
    out.magnitude = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    out.rawMagnitude = std::sqrt(rawX * rawX + rawY * rawY + rawZ * rawZ);
    return out;
}

} // namespace ferrick::chassistap
