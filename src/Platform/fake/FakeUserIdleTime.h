#pragma once

#include "Platform/UserIdleTime.h"

namespace ferrick::platform {

/// Answers what the test set; counts the questions.
class FakeUserIdleTime final : public UserIdleTime
{
public:
    FakeUserIdleTime() = default;

    std::optional<double> secondsSinceLastInput() override
    {
        ++queries;
        return seconds;
    }

    std::optional<double> seconds;
    int queries = 0;
};

} // namespace ferrick::platform
