// A stand-in for the speech library that reports another release, so the tests
// can see the worker refuse it. Only the version call is ever reached.

#include "voxworker/SherpaOnnxCApi.h"

#include <cstdlib>

namespace sherpa {

extern "C" {

const char *SherpaOnnxGetVersionStr(void)
{
    return "0.0.1-stub";
}

const char *SherpaOnnxGetGitSha1(void)
{
    return "stub";
}

const OfflineRecognizer *SherpaOnnxCreateOfflineRecognizer(const OfflineRecognizerConfig *)
{
    std::abort();
}
void SherpaOnnxDestroyOfflineRecognizer(const OfflineRecognizer *) { std::abort(); }
const OfflineStream *SherpaOnnxCreateOfflineStream(const OfflineRecognizer *) { std::abort(); }
void SherpaOnnxDestroyOfflineStream(const OfflineStream *) { std::abort(); }
void SherpaOnnxAcceptWaveformOffline(const OfflineStream *, int32_t, const float *, int32_t) { std::abort(); }
void SherpaOnnxDecodeOfflineStream(const OfflineRecognizer *, const OfflineStream *) { std::abort(); }
const OfflineRecognizerResult *SherpaOnnxGetOfflineStreamResult(const OfflineStream *) { std::abort(); }
void SherpaOnnxDestroyOfflineRecognizerResult(const OfflineRecognizerResult *) { std::abort(); }

} // extern "C"

} // namespace sherpa
