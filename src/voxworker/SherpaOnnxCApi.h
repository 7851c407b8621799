/*
 * Gives both speech programs a hand-written view of the recogniser library's C interface: plain
 * records that the caller fills or reads, opaque handles, and the functions that pass them. A
 * caller compares the version string first, then fills an OfflineRecognizerConfig and creates one
 * recognizer from it. A piece of audio goes through a stream of its own: create it, accept
 * samples, decode, fetch the result. The result, the stream and the recognizer each have their own
 * destroy function. Records cross the boundary by address alone, so a wrong field order would
 * still link and be misread at run time.
 */
#pragma once

// Our own declarations of the part of the sherpa-onnx 1.13.8 C API that the
// speech worker uses. The library ships no header we can depend on, so the
// records below mirror its x86_64 (LP64) layout field for field; the
// static_asserts pin every size and offset, and the worker checks at start-up
// that the loaded library reports kSherpaOnnxVersion. A different release needs
// a new table.

#include <cstddef>
#include <cstdint>

namespace sherpa {

// Both programs compare this with strcmp, so the match is exact and even "1.13.9" is refused.
// Change it only together with the records and their offsets.
inline constexpr const char *kSherpaOnnxVersion = "1.13.8";

// A zero or null field always means "the library's default".

struct FeatureConfig {
    // The rate features are computed at, which both programs set to 16000. Samples are handed in
    // with a rate of their own.
    int32_t sample_rate;
    int32_t feature_dim;
};

// These are file paths, not loaded data. Both programs fill all three from the command line and
// pair them with OfflineModelConfig::tokens.
struct OfflineTransducerModelConfig {
    const char *encoder;
    const char *decoder;
    const char *joiner;
};

/// Shape shared by every model family that takes a single file.
struct OfflineSingleModelConfig {
    const char *model;
};

// Four pointers take 32 bytes and three integers 12. The end at 44 is padded to 48, which keeps
// the next record in OfflineModelConfig on an 8-byte boundary.
struct OfflineWhisperModelConfig {
    const char *encoder;
    const char *decoder;
    const char *language;
    const char *task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
};

// Two pointers and one integer end at 20, padded to 24.
struct OfflineSenseVoiceModelConfig {
    const char *model;
    const char *language;
    int32_t use_itn;
};

struct OfflineMoonshineModelConfig {
    const char *preprocessor;
    const char *encoder;
    const char *uncached_decoder;
    const char *cached_decoder;
    const char *merged_decoder;
};

struct OfflineFireRedAsrModelConfig {
    const char *encoder;
    const char *decoder;
};

struct OfflineCanaryModelConfig {
    const char *encoder;
    const char *decoder;
    const char *src_lang;
    const char *tgt_lang;
    int32_t use_pnc;
};

// The four 4-byte values after the prompts fill 48 to 63 without a gap. The lone itn ends at 76,
// so four bytes of padding come before hotwords at 80.
struct OfflineFunAsrNanoModelConfig {
    const char *encoder_adaptor;
    const char *llm;
    const char *embedding;
    const char *tokenizer;
    const char *system_prompt;
    const char *user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *language;
    int32_t itn;
    const char *hotwords;
};

// Five 4-byte values run from 32 up to 52. That is an odd number of them, so four bytes of padding
// put hotwords at 56.
struct OfflineQwen3AsrModelConfig {
    const char *conv_frontend;
    const char *encoder;
    const char *decoder;
    const char *tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *hotwords;
};

// The two trailing integers share one 8-byte slot, 24 + 8 = 32, so there is no padding at the end.
struct OfflineCohereTranscribeModelConfig {
    const char *encoder;
    const char *decoder;
    const char *language;
    int32_t use_punct;
    int32_t use_itn;
};

struct OfflineLMConfig {
    const char *model;
    float scale;
};

struct HomophoneReplacerConfig {
    const char *dict_dir;
    const char *lexicon;
    const char *rule_fsts;
};

// Holds the record of each model family by value, so growing one shifts whatever follows it: one
// more pointer in whisper would move tokens from 96 to 104. Both programs fill only transducer,
// tokens, num_threads, provider and model_type, and leave the rest zero.
struct OfflineModelConfig {
    OfflineTransducerModelConfig transducer;
    OfflineSingleModelConfig paraformer;
    OfflineSingleModelConfig nemo_ctc;
    OfflineWhisperModelConfig whisper;
    OfflineSingleModelConfig tdnn;
    const char *tokens;
    // Shares an 8-byte slot with debug (104 and 108), so provider follows at 112 without padding.
    int32_t num_threads;
    int32_t debug;
    const char *provider;
    // The worker fixes this to "nemo_transducer", while the file program passes on its
    // --model-type option.
    const char *model_type;
    const char *modeling_unit;
    const char *bpe_vocab;
    const char *telespeech_ctc;
    OfflineSenseVoiceModelConfig sense_voice;
    OfflineMoonshineModelConfig moonshine;
    OfflineFireRedAsrModelConfig fire_red_asr;
    OfflineSingleModelConfig dolphin;
    OfflineSingleModelConfig zipformer_ctc;
    OfflineCanaryModelConfig canary;
    OfflineSingleModelConfig wenet_ctc;
    OfflineSingleModelConfig omnilingual;
    OfflineSingleModelConfig medasr;
    OfflineFunAsrNanoModelConfig funasr_nano;
    OfflineSingleModelConfig fire_red_asr_ctc;
    OfflineQwen3AsrModelConfig qwen3_asr;
    OfflineCohereTranscribeModelConfig cohere_transcribe;
};

// Zero the whole record before filling it, as both programs do. A field left uninitialised would
// reach the library as a stray pointer or number instead of a request for the default.
struct OfflineRecognizerConfig {
    FeatureConfig feat_config;
    OfflineModelConfig model_config;
    OfflineLMConfig lm_config;
    const char *decoding_method;
    int32_t max_active_paths;
    const char *hotwords_file;
    // Ends at 556, and four bytes of padding bring rule_fsts to 560. The same gap follows
    // max_active_paths and blank_penalty, because a pointer or a record of pointers comes next.
    float hotwords_score;
    const char *rule_fsts;
    const char *rule_fars;
    float blank_penalty;
    HomophoneReplacerConfig hr;
};

// Handed out by the library and reached through const pointers. Copy what is needed, such as text,
// before destroying the record, because its pointers must not be used afterwards.
struct OfflineRecognizerResult {
    const char *text;
    const float *timestamps;
    int32_t count;
    // With a NUL after each token, strlen stops at the end of the first one. Use tokens_arr to
    // reach the tokens one by one.
    const char *tokens; // NUL-separated
    const char *const *tokens_arr;
    const char *json;
    const char *lang;
    const char *emotion;
    const char *event;
    const float *durations;
    const float *ys_log_probs;
    const float *segment_timestamps;
    const float *segment_durations;
    const char *segment_texts;
    const char *const *segment_texts_arr;
    // Ends at 124, so the record is padded to 128.
    int32_t segment_count;
};

/// Opaque handles.
struct OfflineRecognizer;
// Both handle types stay incomplete, so a caller can hold pointers to them but cannot copy,
// measure or delete the objects. A smart pointer therefore needs the matching destroy function as
// its deleter, as the worker's does.
struct OfflineStream;

// The numbers below depend on 8-byte pointers: with 4-byte ones a record of three pointers would
// take 12 bytes, not 24. This check states the cause before the offset checks fail one by one.
static_assert(sizeof(void *) == 8 && sizeof(int32_t) == 4 && sizeof(float) == 4, "the table is for LP64");

static_assert(sizeof(FeatureConfig) == 8);
static_assert(offsetof(FeatureConfig, sample_rate) == 0);
static_assert(offsetof(FeatureConfig, feature_dim) == 4);

// The offsets matter beside the size: swapping encoder and decoder would leave the size at 24, and
// only the offset checks would catch it.
static_assert(sizeof(OfflineTransducerModelConfig) == 24);
static_assert(offsetof(OfflineTransducerModelConfig, encoder) == 0);
static_assert(offsetof(OfflineTransducerModelConfig, decoder) == 8);
static_assert(offsetof(OfflineTransducerModelConfig, joiner) == 16);
static_assert(sizeof(OfflineSingleModelConfig) == 8);
static_assert(sizeof(OfflineWhisperModelConfig) == 48);
static_assert(offsetof(OfflineWhisperModelConfig, tail_paddings) == 32);
static_assert(offsetof(OfflineWhisperModelConfig, enable_segment_timestamps) == 40);
static_assert(sizeof(OfflineSenseVoiceModelConfig) == 24);
static_assert(offsetof(OfflineSenseVoiceModelConfig, use_itn) == 16);
static_assert(sizeof(OfflineMoonshineModelConfig) == 40);
static_assert(sizeof(OfflineFireRedAsrModelConfig) == 16);
static_assert(sizeof(OfflineCanaryModelConfig) == 40);
static_assert(offsetof(OfflineCanaryModelConfig, use_pnc) == 32);
static_assert(sizeof(OfflineFunAsrNanoModelConfig) == 88);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, max_new_tokens) == 48);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, temperature) == 52);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, top_p) == 56);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, seed) == 60);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, language) == 64);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, itn) == 72);
static_assert(offsetof(OfflineFunAsrNanoModelConfig, hotwords) == 80);
static_assert(sizeof(OfflineQwen3AsrModelConfig) == 64);
static_assert(offsetof(OfflineQwen3AsrModelConfig, max_total_len) == 32);
static_assert(offsetof(OfflineQwen3AsrModelConfig, max_new_tokens) == 36);
static_assert(offsetof(OfflineQwen3AsrModelConfig, temperature) == 40);
static_assert(offsetof(OfflineQwen3AsrModelConfig, top_p) == 44);
static_assert(offsetof(OfflineQwen3AsrModelConfig, seed) == 48);
static_assert(offsetof(OfflineQwen3AsrModelConfig, hotwords) == 56);
static_assert(sizeof(OfflineCohereTranscribeModelConfig) == 32);
static_assert(offsetof(OfflineCohereTranscribeModelConfig, use_punct) == 24);
static_assert(offsetof(OfflineCohereTranscribeModelConfig, use_itn) == 28);
static_assert(sizeof(OfflineLMConfig) == 16);
static_assert(offsetof(OfflineLMConfig, scale) == 8);
static_assert(sizeof(HomophoneReplacerConfig) == 24);

// The size is the last member's offset plus its own size, 472 + 32 = 504. Neighbouring offsets
// check a record in the same way: canary at 248 takes 40 bytes, which puts wenet_ctc at 288. The
// first offset that fails therefore points at the member just before it.
static_assert(sizeof(OfflineModelConfig) == 504);
static_assert(offsetof(OfflineModelConfig, transducer) == 0);
static_assert(offsetof(OfflineModelConfig, paraformer) == 24);
static_assert(offsetof(OfflineModelConfig, nemo_ctc) == 32);
static_assert(offsetof(OfflineModelConfig, whisper) == 40);
static_assert(offsetof(OfflineModelConfig, tdnn) == 88);
static_assert(offsetof(OfflineModelConfig, tokens) == 96);
static_assert(offsetof(OfflineModelConfig, num_threads) == 104);
static_assert(offsetof(OfflineModelConfig, debug) == 108);
static_assert(offsetof(OfflineModelConfig, provider) == 112);
static_assert(offsetof(OfflineModelConfig, model_type) == 120);
static_assert(offsetof(OfflineModelConfig, modeling_unit) == 128);
static_assert(offsetof(OfflineModelConfig, bpe_vocab) == 136);
static_assert(offsetof(OfflineModelConfig, telespeech_ctc) == 144);
static_assert(offsetof(OfflineModelConfig, sense_voice) == 152);
static_assert(offsetof(OfflineModelConfig, moonshine) == 176);
static_assert(offsetof(OfflineModelConfig, fire_red_asr) == 216);
static_assert(offsetof(OfflineModelConfig, dolphin) == 232);
static_assert(offsetof(OfflineModelConfig, zipformer_ctc) == 240);
static_assert(offsetof(OfflineModelConfig, canary) == 248);
static_assert(offsetof(OfflineModelConfig, wenet_ctc) == 288);
static_assert(offsetof(OfflineModelConfig, omnilingual) == 296);
static_assert(offsetof(OfflineModelConfig, medasr) == 304);
static_assert(offsetof(OfflineModelConfig, funasr_nano) == 312);
static_assert(offsetof(OfflineModelConfig, fire_red_asr_ctc) == 400);
static_assert(offsetof(OfflineModelConfig, qwen3_asr) == 408);
static_assert(offsetof(OfflineModelConfig, cohere_transcribe) == 472);

// Carries the nested sizes on: 8 + 504 puts lm_config at 512, and its 16 bytes put decoding_method
// at 528. A change in OfflineModelConfig has to be followed here too.
static_assert(sizeof(OfflineRecognizerConfig) == 608);
static_assert(offsetof(OfflineRecognizerConfig, feat_config) == 0);
static_assert(offsetof(OfflineRecognizerConfig, model_config) == 8);
static_assert(offsetof(OfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(OfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(OfflineRecognizerConfig, max_active_paths) == 536);
static_assert(offsetof(OfflineRecognizerConfig, hotwords_file) == 544);
static_assert(offsetof(OfflineRecognizerConfig, hotwords_score) == 552);
static_assert(offsetof(OfflineRecognizerConfig, rule_fsts) == 560);
static_assert(offsetof(OfflineRecognizerConfig, rule_fars) == 568);
static_assert(offsetof(OfflineRecognizerConfig, blank_penalty) == 576);
static_assert(offsetof(OfflineRecognizerConfig, hr) == 584);

// This record is written by the library and read here, so a wrong offset would make the programs
// follow a pointer taken from the wrong field.
static_assert(sizeof(OfflineRecognizerResult) == 128);
static_assert(offsetof(OfflineRecognizerResult, text) == 0);
static_assert(offsetof(OfflineRecognizerResult, timestamps) == 8);
static_assert(offsetof(OfflineRecognizerResult, count) == 16);
static_assert(offsetof(OfflineRecognizerResult, tokens) == 24);
static_assert(offsetof(OfflineRecognizerResult, tokens_arr) == 32);
static_assert(offsetof(OfflineRecognizerResult, json) == 40);
static_assert(offsetof(OfflineRecognizerResult, lang) == 48);
static_assert(offsetof(OfflineRecognizerResult, emotion) == 56);
static_assert(offsetof(OfflineRecognizerResult, event) == 64);
static_assert(offsetof(OfflineRecognizerResult, durations) == 72);
static_assert(offsetof(OfflineRecognizerResult, ys_log_probs) == 80);
static_assert(offsetof(OfflineRecognizerResult, segment_timestamps) == 88);
static_assert(offsetof(OfflineRecognizerResult, segment_durations) == 96);
static_assert(offsetof(OfflineRecognizerResult, segment_texts) == 104);
static_assert(offsetof(OfflineRecognizerResult, segment_texts_arr) == 112);
static_assert(offsetof(OfflineRecognizerResult, segment_count) == 120);

extern "C" {

/// Null when the configuration fails validation. A malformed model can end the
/// whole process from inside this call instead.
const OfflineRecognizer *SherpaOnnxCreateOfflineRecognizer(const OfflineRecognizerConfig *config);
// Comes last: both programs destroy their streams before the recognizer those were created from.
void SherpaOnnxDestroyOfflineRecognizer(const OfflineRecognizer *recognizer);

// A stream carries one piece of audio. The worker creates a new one for each frame it decodes and
// keeps the recognizer, so the model is loaded once.
const OfflineStream *SherpaOnnxCreateOfflineStream(const OfflineRecognizer *recognizer);
void SherpaOnnxDestroyOfflineStream(const OfflineStream *stream);

// Here count is a number of samples, not bytes, and sampleRate describes these samples. It may
// differ from FeatureConfig::sample_rate: the file program passes the rate found in the WAV.
void SherpaOnnxAcceptWaveformOffline(const OfflineStream *stream, int32_t sampleRate, const float *samples,
                                     int32_t count);
/// Aborts the process when the stream received no samples: never decode empty audio.
void SherpaOnnxDecodeOfflineStream(const OfflineRecognizer *recognizer, const OfflineStream *stream);

/// Null when there is no result; the text inside may be null too.
const OfflineRecognizerResult *SherpaOnnxGetOfflineStreamResult(const OfflineStream *stream);
// Both programs call this only for a non-null result, and only after they have finished with its
// text.
void SherpaOnnxDestroyOfflineRecognizerResult(const OfflineRecognizerResult *result);

// Needs no recognizer, so it can be called before any record is passed. Both programs treat a null
// return as a version mismatch.
const char *SherpaOnnxGetVersionStr(void);
const char *SherpaOnnxGetGitSha1(void);

} // extern "C"

} // namespace sherpa
