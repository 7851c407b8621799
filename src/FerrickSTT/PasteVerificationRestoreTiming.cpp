/*
 * Works out how long to wait before restoring the clipboard. With a default of 0.5, a last check
 * at 1.0 and a margin of 0.25, a verified paste waits 1.25 s.
 */
#include "FerrickSTT/PasteVerificationRestoreTiming.h"

#include <algorithm>

namespace ferrick::stt::PasteVerificationRestoreTiming {

double restoreDelaySeconds(bool isVerified, double defaultDelaySeconds,
                           const std::vector<double> &verificationCheckDelaysSeconds, double margin)
{
    if (!isVerified || verificationCheckDelaysSeconds.empty())
        return defaultDelaySeconds;
    const double last = *std::max_element(verificationCheckDelaysSeconds.begin(), verificationCheckDelaysSeconds.end());
    return std::max(defaultDelaySeconds, last + margin);
}

} // namespace ferrick::stt::PasteVerificationRestoreTiming
