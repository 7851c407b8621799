#pragma once

namespace ferrick::stt {

/// The verdict on one keystroke paste, built up over its checks.
enum class PasteVerificationState { Pending, Confirmed, Failed, Unverifiable };

} // namespace ferrick::stt
