#pragma once

#include "FerrickTextCheck/TextFinding.h"

#include <optional>
#include <vector>

namespace ferrick::textcheck {

/// What the note editor's menu offers for the character at an offset.
struct TextCheckMenuPlan {
    enum class Kind {
        /// Offer each finding's replacement, in order (one per distinct replacement text).
        replacements,
        /// The character lies in a finding without a fix: show its message.
        explanation,
        none,
    };
    Kind kind = Kind::none;
    std::vector<TextFinding> findings;

    friend bool operator==(const TextCheckMenuPlan &, const TextCheckMenuPlan &) = default;

    /// The still-valid findings containing `offset`: their distinct replacements,
    /// else the first one's explanation, else nothing.
    static TextCheckMenuPlan plan(std::int64_t offset, const std::vector<TextFinding> &findings, const QString &text);
};

namespace TextCheckUnderlineRanges {
/// The spans of the findings still valid in `text`, in list order.
std::vector<TextSpan> ranges(const std::vector<TextFinding> &findings, const QString &text);
} // namespace TextCheckUnderlineRanges

namespace TextCheckUnderlineHitTesting {
/// The first finding whose span contains `offset`, valid or not.
std::optional<TextFinding> finding(std::int64_t offset, const std::vector<TextFinding> &findings);
} // namespace TextCheckUnderlineHitTesting

} // namespace ferrick::textcheck
