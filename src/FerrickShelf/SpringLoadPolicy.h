#pragma once

#include <optional>

namespace ferrick::shelf {

/// When a drag that hovers over the collapsed hub should open it: once the
/// hover has lasted `threshold` seconds. A plain value; times are seconds on
/// any one clock the caller keeps to.
class SpringLoadPolicy
{
public:
    explicit SpringLoadPolicy(double threshold)
        : m_threshold(threshold)
    {
    }

    double threshold() const { return m_threshold; }

    void hoverBegan(double at) { m_hoverStart = at; }
    void hoverEnded() { m_hoverStart.reset(); }
    /// True while a hover that began at least `threshold` seconds before `at` goes on.
    bool shouldExpand(double at) const { return m_hoverStart && at - *m_hoverStart >= m_threshold; }

private:
    double m_threshold;
    std::optional<double> m_hoverStart;
};

} // namespace ferrick::shelf
