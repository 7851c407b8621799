#pragma once

#include "Platform/FocusedTextAccessibility.h"

#include <deque>

namespace ferrick::platform {

/// Answers at once from what a test set, or holds the answers back until the
/// test releases them (`answersAtOnce = false`). Values queued in `values`
/// answer the value reads one by one; `value` answers once they run out.
class FakeFocusedTextAccessibility final : public FocusedTextAccessibility
{
public:
    void start() override { started = true; }
    void readFocused(double, std::function<void(FocusedTextReading)> done) override
    {
        ++focusReads;
        if (answersAtOnce)
            done(reading);
        else
            heldFocus.push_back(std::move(done));
    }
    void readValue(double, std::function<void(std::optional<QString>)> done) override
    {
        ++valueReads;
        std::optional<QString> next = reading.value;
        if (!values.empty()) {
            next = values.front();
            values.pop_front();
        }
        done(next);
    }
    void releaseFocus()
    {
        auto held = std::move(heldFocus);
        heldFocus.clear();
        for (auto &done : held)
            done(reading);
    }

    bool started = false;
    bool answersAtOnce = true;
    FocusedTextReading reading;
    std::deque<std::optional<QString>> values;
    std::vector<std::function<void(FocusedTextReading)>> heldFocus;
    int focusReads = 0;
    int valueReads = 0;
};

} // namespace ferrick::platform
