#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// Tidies a recogniser's raw text. Pure; callable from any thread.
namespace TranscriptCleaner {

/// Trims white space; none when the result is empty or is wholly in
/// parentheses (a sound annotation such as "(music)"). Otherwise every
/// "[...]" span becomes a space, white-space runs collapse to one space and
/// the text is trimmed again; none when nothing is left.
std::optional<QString> clean(const QString &raw);

} // namespace TranscriptCleaner

} // namespace ferrick::stt
