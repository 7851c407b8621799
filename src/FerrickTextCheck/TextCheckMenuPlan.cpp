/*
 * Relates an offset in the text to the findings there, for the menu and for hit testing, and lists
 * the spans to underline. The menu plan and the underlines test each finding against the current
 * text, while hit testing looks at the position alone.
 */
#include "FerrickTextCheck/TextCheckMenuPlan.h"

#include <algorithm>

namespace ferrick::textcheck {

namespace {

// The end is exclusive, so where two spans touch, the shared offset belongs to the later one only.
bool contains(const TextSpan &span, std::int64_t offset)
{
    return span.location <= offset && offset < span.upperBound();
}

} // namespace

TextCheckMenuPlan TextCheckMenuPlan::plan(std::int64_t offset, const std::vector<TextFinding> &findings,
                                          const QString &text)
{
    std::vector<TextFinding> hits;
    for (const TextFinding &finding : findings)
        if (contains(finding.span, offset) && finding.isStillValid(text))
            hits.push_back(finding);
    std::vector<TextFinding> offered;
    for (const TextFinding &hit : hits) {
        if (!hit.replacement)
            continue;
        // The first finding with a given replacement is kept. Dereferencing needs no test here,
        // because findings without a replacement were skipped before they could be offered.
        const bool seen = std::any_of(offered.begin(), offered.end(), [&](const TextFinding &earlier) {
            return canonicallyEqual(*earlier.replacement, *hit.replacement);
        });
        if (!seen)
            offered.push_back(hit);
    }
    // One replacement is enough to leave out the hits that have none; their messages are shown
    // only when nothing can be offered.
    if (!offered.empty())
        return {Kind::replacements, offered};
    if (!hits.empty())
        return {Kind::explanation, {hits.front()}};
    return {};
}

namespace TextCheckUnderlineRanges {

std::vector<TextSpan> ranges(const std::vector<TextFinding> &findings, const QString &text)
{
    std::vector<TextSpan> spans;
    for (const TextFinding &finding : findings)
        if (finding.isStillValid(text))
            spans.push_back(finding.span);
    return spans;
}

} // namespace TextCheckUnderlineRanges

namespace TextCheckUnderlineHitTesting {

std::optional<TextFinding> finding(std::int64_t offset, const std::vector<TextFinding> &findings)
{
    for (const TextFinding &candidate : findings)
        if (contains(candidate.span, offset))
            return candidate;
    return std::nullopt;
}

} // namespace TextCheckUnderlineHitTesting

} // namespace ferrick::textcheck
