#pragma once

#include "FerrickSTT/PieceRecognizing.h"

#include <deque>
#include <functional>
#include <vector>

namespace ferrick::stt::fakes {

/// A resident engine the test answers by hand: each recognize() waits in
/// `pending` until answer() gives it a result. Records what it was sent.
class FakePieceRecognizer final : public PieceRecognizing
{
public:
    void recognize(std::vector<float> samples, std::function<void(PieceRecognition)> completion) override
    {
        sent.push_back(std::move(samples));
        pending.push_back(std::move(completion));
    }
    void warmUp(std::function<void()> completion = {}) override
    {
        ++warmUps;
        if (completion)
            completion();
    }
    void shutdown() override { ++shutdowns; }
    std::optional<QString> lastFailure() const override { return failure; }

    /// Answers the oldest waiting piece; false when none waits.
    bool answer(PieceRecognition result)
    {
        if (pending.empty())
            return false;
        auto completion = std::move(pending.front());
        pending.pop_front();
        completion(std::move(result));
        return true;
    }

    std::vector<std::vector<float>> sent;
    std::deque<std::function<void(PieceRecognition)>> pending;
    int warmUps = 0;
    int shutdowns = 0;
    std::optional<QString> failure;
};

} // namespace ferrick::stt::fakes
