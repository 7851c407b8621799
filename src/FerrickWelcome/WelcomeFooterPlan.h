#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::welcome {

/// What the welcome's bottom bar shows for a road and the current step: Back,
/// the progress (dots, or "Try it n of m" on the try-it pages), Skip and the
/// primary Continue or Done, with their spoken labels. A step not on the
/// road counts as the first page, with no previous step.
struct WelcomeFooterPlan {
    /// The footer controls keyboard focus can name.
    enum class Control { Back, Skip, Primary };
    struct TryProgress {
        int n = 0;
        int of = 0;
        bool operator==(const TryProgress &) const = default;
    };

    std::vector<int> pages;
    int step = 0;

    bool operator==(const WelcomeFooterPlan &) const = default;

    /// The step's first index on the road; 0 when it is not on it.
    int position() const;
    bool isLastPage() const;
    std::optional<int> nextStep() const;
    std::optional<int> previousStep() const;
    /// Back is hidden (keeping its space) on the first page and off the road.
    bool showsBack() const { return previousStep().has_value(); }
    /// "Skip this one" on a try-it step, "Skip setup" elsewhere; none on the last page.
    std::optional<QString> skipTitle() const;
    std::optional<TryProgress> tryProgress() const;
    QString dotsAccessibilityLabel() const;
    QString backAccessibilityLabel() const;
    QString skipAccessibilityLabel() const;
    /// "Done" on the last page, else "Continue".
    QString primaryTitle() const;
    QString primaryAccessibilityLabel() const;

    /// A step's name in the spoken labels ("the hub probe", "Set up", …).
    static QString name(int step);
};

} // namespace ferrick::welcome
