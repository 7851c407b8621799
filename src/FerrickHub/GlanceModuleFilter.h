#pragma once

#include "FerrickHub/HubModule.h"

#include "FerrickCore/GlanceState.h"

namespace ferrick::hub {

/// Keeps switched-off modules out of the compact glance.
namespace GlanceModuleFilter {
/// A copy of `state` without the lines of switched-off modules: dictation
/// (recording, file transcription), focus (meeting, focus timer), media,
/// keyboard (layout) and audio, each with its timestamp. Everything else,
/// the expanded flag included, is copied unchanged.
core::GlanceState filtered(core::GlanceState state, const HubModuleSet &off);
} // namespace GlanceModuleFilter

} // namespace ferrick::hub
