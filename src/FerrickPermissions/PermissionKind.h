#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::permissions {

/// The six privacy grants Ondrel's features need. The raw values are stored
/// (consent store, defaults, test arming, report) and never change.
enum class PermissionKind {
    Accessibility,
    ScreenRecording,
    InputMonitoring,
    Microphone,
    Calendar,
    AudioCapture,
};

/// The six kinds in their fixed order (the order of every walk over all kinds).
std::vector<PermissionKind> allPermissionKinds();
QString rawValue(PermissionKind kind);
/// The kind whose raw value is exactly `raw` (case-sensitive); none otherwise.
std::optional<PermissionKind> permissionKindFromRaw(QStringView raw);
/// The grant's name in Ondrel's texts ("Audio Recording" for AudioCapture).
QString displayName(PermissionKind kind);
/// The features that need the grant, separated by " · ".
QString feature(PermissionKind kind);
/// `feature` for assistive technologies: " · " read as " and ".
QString spokenFeature(PermissionKind kind);
/// One sentence saying why the grant is asked for.
QString whyCopy(PermissionKind kind);
/// The anchor naming the kind's row of the permission settings.
QString settingsAnchor(PermissionKind kind);
/// Whether the state can be read without asking (false only for AudioCapture).
bool isPreflightable(PermissionKind kind);
/// Whether a fresh grant takes effect only after a restart (ScreenRecording).
bool requiresRelaunch(PermissionKind kind);

} // namespace ferrick::permissions

template<>
struct ferrick::core::EnumTraits<ferrick::permissions::PermissionKind> {
    using K = ferrick::permissions::PermissionKind;
    static constexpr std::array cases = {
        EnumCase<K>{K::Accessibility, u"accessibility", u"Accessibility"},
        EnumCase<K>{K::ScreenRecording, u"screenRecording", u"Screen Recording"},
        EnumCase<K>{K::InputMonitoring, u"inputMonitoring", u"Input Monitoring"},
        EnumCase<K>{K::Microphone, u"microphone", u"Microphone"},
        EnumCase<K>{K::Calendar, u"calendar", u"Calendar"},
        EnumCase<K>{K::AudioCapture, u"audioCapture", u"Audio Recording"},
    };
};
