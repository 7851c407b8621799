/*
 * Pins the texts, action and progress that WelcomeModelPresentation::make() derives from a model,
 * a download state and two flags. The same catalogue row goes into each call, so differences in
 * the result come from the state and the flags alone. Whole presentations are compared where all
 * fields matter, single fields elsewhere.
 */
#include "FerrickSTT/WelcomeModelPresentation.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;
using Action = WelcomeModelPresentation::Action;

namespace {

// Falls back to the first catalogue row when the wanted one is gone, so the headline checks fail
// rather than the lookup. The catalogue must not be empty, since front() needs an element.
TranscriptionModel turbo()
{
    for (const auto &row : TranscriptionModelCatalog::all())
        if (row.id == TranscriptionModelID(WhisperModelID::LargeV3Turbo))
            return row;
    return TranscriptionModelCatalog::all().front();
}

const QString headline = QString::fromUtf8("Large v3 Turbo \u00b7 1549 MB");

TEST(WelcomeModelPresentation, IdleOffersTheDownload)
{
    EXPECT_EQ(WelcomeModelPresentation::make(turbo(), ModelDownloadState::idle(), false, true),
              (WelcomeModelPresentation {headline, QStringLiteral("Best quality at a usable speed."), Action::Download,
                                         QStringLiteral("Download"), std::nullopt}));
}

TEST(WelcomeModelPresentation, DownloadingShowsWholePercentsAndCancel)
{
    // Percentages are cut, not rounded: 1 of 3 shows 33, and 999 of 1000, which is 99.9, shows 99.
    const auto third = WelcomeModelPresentation::make(turbo(), ModelDownloadState::downloading(1, 3), false, false);
    EXPECT_EQ(third.subtitle, QStringLiteral("33% downloaded"));
    EXPECT_EQ(third.action, Action::Cancel);
    EXPECT_EQ(third.actionLabel, QStringLiteral("Cancel"));
    EXPECT_NEAR(*third.progressFraction, 0.333, 0.001);
    EXPECT_EQ(WelcomeModelPresentation::make(turbo(), ModelDownloadState::downloading(999, 1000), false, false).subtitle,
              QStringLiteral("99% downloaded"));
    // A total of 0 gives a fraction of 0.0 rather than a division by zero.
    const auto noTotal = WelcomeModelPresentation::make(turbo(), ModelDownloadState::downloading(5, 0), false, false);
    EXPECT_EQ(noTotal.subtitle, QStringLiteral("0% downloaded"));
    EXPECT_EQ(noTotal.progressFraction, 0.0);
}

TEST(WelcomeModelPresentation, PhasesFailuresAndInstalledModels)
{
    EXPECT_EQ(WelcomeModelPresentation::make(turbo(), ModelDownloadState::verifying(), false, false).subtitle,
              QStringLiteral("checking"));
    EXPECT_EQ(WelcomeModelPresentation::make(turbo(), ModelDownloadState::unpacking(), false, false).subtitle,
              QStringLiteral("unpacking"));
    const auto failed = WelcomeModelPresentation::make(turbo(), ModelDownloadState::failed(QStringLiteral("could not save it")),
                                                       false, false);
    EXPECT_EQ(failed.subtitle, QStringLiteral("could not save it"));
    EXPECT_EQ(failed.actionLabel, QStringLiteral("Retry"));
    // The first flag outranks the download state: a half-finished download still reads as ready,
    // with no action and no progress. The second flag adds that dictation is on.
    EXPECT_EQ(WelcomeModelPresentation::make(turbo(), ModelDownloadState::downloading(1, 2), true, true),
              (WelcomeModelPresentation {QStringLiteral("Large v3 Turbo is ready. Dictation is on."),
                                         QStringLiteral("Best quality at a usable speed."), Action::None, QString(),
                                         std::nullopt}));
    EXPECT_EQ(WelcomeModelPresentation::make(turbo(), ModelDownloadState::idle(), true, false).headline,
              QStringLiteral("Large v3 Turbo is ready"));
}

} // namespace
