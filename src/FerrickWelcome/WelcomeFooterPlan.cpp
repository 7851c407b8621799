/*
 * Derives the footer's buttons, progress and spoken labels from the list of pages and the current
 * step. Everything is computed on demand from these two fields, so nothing needs refreshing when
 * either changes. Two lookups underlie the rest: the position, which falls back to the first page,
 * and the raw index, which can report that the step is missing.
 */
#include "FerrickWelcome/WelcomeFooterPlan.h"

#include "FerrickWelcome/WelcomeFlow.h"

#include <algorithm>

namespace ferrick::welcome {

namespace {

std::optional<int> indexOf(const std::vector<int> &list, int value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return std::nullopt;
    return static_cast<int>(it - list.begin());
}

} // namespace

int WelcomeFooterPlan::position() const
{
    // The fallback can't be told from a real first page; callers that must know use indexOf.
    return indexOf(pages, step).value_or(0);
}

bool WelcomeFooterPlan::isLastPage() const
{
    // On a road of one page that page is the last, even for a step not on it.
    return !pages.empty() && position() == static_cast<int>(pages.size()) - 1;
}

std::optional<int> WelcomeFooterPlan::nextStep() const
{
    if (pages.empty() || isLastPage())
        return std::nullopt;
    // In range because empty roads and the last page have already returned. A step off the road
    // continues to the second page.
    return pages[position() + 1];
}

std::optional<int> WelcomeFooterPlan::previousStep() const
{
    // Uses indexOf rather than position, so a missing step is told apart from the first page.
    const auto at = indexOf(pages, step);
    if (!at || *at == 0)
        return std::nullopt;
    return pages[*at - 1];
}

std::optional<QString> WelcomeFooterPlan::skipTitle() const
{
    if (pages.empty() || isLastPage())
        return std::nullopt;
    return WelcomeFlow::isProbe(step) ? QStringLiteral("Skip this one") : QStringLiteral("Skip setup");
}

std::optional<WelcomeFooterPlan::TryProgress> WelcomeFooterPlan::tryProgress() const
{
    if (!WelcomeFlow::isProbe(step))
        return std::nullopt;
    std::vector<int> probes;
    // Counts only the try-it pages on this road. With pages 0, 3, 4, 5, 7, 10, 12 and step 7 the
    // probes are 5, 7, 10, giving 2 of 3.
    std::copy_if(pages.begin(), pages.end(), std::back_inserter(probes), WelcomeFlow::isProbe);
    const auto at = indexOf(probes, step);
    if (!at)
        return std::nullopt;
    return TryProgress {*at + 1, static_cast<int>(probes.size())};
}

QString WelcomeFooterPlan::dotsAccessibilityLabel() const
{
    if (const auto progress = tryProgress())
        return QStringLiteral("Try it %1 of %2").arg(progress->n).arg(progress->of);
    // Other pages count the whole road, so step 4 on that same road reads "Step 3 of 7".
    return QStringLiteral("Step %1 of %2").arg(position() + 1).arg(pages.size());
}

QString WelcomeFooterPlan::backAccessibilityLabel() const
{
    if (const auto previous = previousStep())
        return QStringLiteral("Back to ") + name(*previous);
    return QStringLiteral("Back");
}

QString WelcomeFooterPlan::skipAccessibilityLabel() const
{
    // The spoken words differ from the printed title but branch on the same probe test.
    return WelcomeFlow::isProbe(step) ? QStringLiteral("Skip this probe") : QStringLiteral("Skip the rest of the welcome");
}

QString WelcomeFooterPlan::primaryTitle() const
{
    return isLastPage() ? QStringLiteral("Done") : QStringLiteral("Continue");
}

QString WelcomeFooterPlan::primaryAccessibilityLabel() const
{
    // Naming the target through nextStep keeps the spoken label in line with where the road goes.
    if (const auto next = nextStep())
        return QStringLiteral("Continue to ") + name(*next);
    return QStringLiteral("Done, finish the welcome");
}

QString WelcomeFooterPlan::name(int step)
{
    switch (step) {
    case WelcomeStep::modules: return QStringLiteral("Choose what's on");
    case WelcomeStep::setup: return QStringLiteral("Set up");
    case WelcomeStep::hubProbe: return QStringLiteral("the hub probe");
    case WelcomeStep::dictationProbe: return QStringLiteral("the dictation probe");
    case WelcomeStep::clipboardProbe: return QStringLiteral("the clipboard probe");
    case WelcomeStep::switcherProbe: return QStringLiteral("the window switcher probe");
    case WelcomeStep::dockPreviewsProbe: return QStringLiteral("the Dock previews probe");
    case WelcomeStep::notesProbe: return QStringLiteral("the notes probe");
    case WelcomeStep::also: return QStringLiteral("And also");
    case WelcomeStep::done: return QStringLiteral("the last page");
    default: return QStringLiteral("the welcome");
    }
}

} // namespace ferrick::welcome
