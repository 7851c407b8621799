#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace ferrick::autoswitch {

/// Rewrites text in the focused program: Backspaces, then typed text. Main thread only.
class SyntheticInputInjecting
{
public:
    virtual ~SyntheticInputInjecting() = default;

    /// Whether Ondrel may post input now.
    virtual bool isTrusted() const = 0;
    /// Posts `backspaceCount` Backspaces, then each character of `insert`,
    /// asking `shouldContinue` before every press; true when all were posted.
    virtual bool replace(int backspaceCount, const QString &insert, const std::function<bool()> &shouldContinue) = 0;
};

/// Records the rewrites, for tests.
class FakeSyntheticInput final : public SyntheticInputInjecting
{
public:
    explicit FakeSyntheticInput(bool trusted)
        : trusted(trusted)
    {
    }
    bool isTrusted() const override { return trusted; }
    bool replace(int backspaceCount, const QString &insert, const std::function<bool()> &shouldContinue) override
    {
        if (!trusted || (shouldContinue && !shouldContinue()))
            return false;
        calls.emplace_back(backspaceCount, insert);
        return true;
    }

    bool trusted;
    std::vector<std::pair<int, QString>> calls;
};

} // namespace ferrick::autoswitch
