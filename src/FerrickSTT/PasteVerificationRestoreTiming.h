#pragma once

#include <vector>

namespace ferrick::stt {

namespace PasteVerificationRestoreTiming {
/// The default delay for an unverified paste or one without checks; else the
/// larger of the default and the last check plus the margin, so the restore
/// decision always comes after the verdict.
double restoreDelaySeconds(bool isVerified, double defaultDelaySeconds,
                           const std::vector<double> &verificationCheckDelaysSeconds, double margin);
} // namespace PasteVerificationRestoreTiming

} // namespace ferrick::stt
