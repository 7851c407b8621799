#pragma once

#include "FerrickSTT/DictationReplacement.h"

#include <vector>

namespace ferrick::stt {

/// The corrections for the ways a recogniser mishears the program's own name
/// and that of another dictation product: Cyrillic spellings, a split and a
/// misspelling. Built once per process (fresh ids), thread-safe, read-only.
namespace BuiltInDictationNames {
const std::vector<DictationReplacement> &replacements();
}

} // namespace ferrick::stt
