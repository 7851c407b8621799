# Core foundations: content model, surface contract, glances, data directory,
# launch guard, feedback, small policies, settings, shortcut vocabulary.
list(APPEND CORE_SOURCES
  LoginItemControlling.h
  MenuBarIconSettings.h MenuBarIconSettings.cpp
  HotkeyKeyNames.h HotkeyKeyNames.cpp
  HotkeyCombination.h HotkeyCombination.cpp
  HotkeyRejection.h HotkeyRejection.cpp
  HotkeyValidator.h HotkeyValidator.cpp
  ModuleID.h
  HubContentID.h HubContentID.cpp
  HubContentLifetime.h
  HubContent.h
  HubContentMutation.h
  HubPresentationState.h
  HubSurfaceID.h
  HubSurfaceCapabilities.h
  HubSurface.h
  HubContentMap.h HubContentMap.cpp
  ReferenceHubSurface.h ReferenceHubSurface.cpp
)
list(APPEND CORE_SOURCES
  ShortcutLabel.h ShortcutLabel.cpp
  ShortcutEntry.h ShortcutEntry.cpp
  ShortcutCatalog.h ShortcutCatalog.cpp
  GlanceState.h GlanceDecision.h
  GlancePolicy.h GlancePolicy.cpp
  AppDataDirectory.h AppDataDirectory.cpp
  PackagedResources.h PackagedResources.cpp
  NumberParsing.h NumberParsing.cpp
  Graphemes.h Graphemes.cpp
  LaunchMode.h
  LaunchRun.h LaunchRun.cpp
  LastExit.h LastExit.cpp
  LaunchGuardPolicy.h LaunchGuardPolicy.cpp
  LaunchGuardFiles.h LaunchGuardFiles.cpp
)
list(APPEND CORE_SOURCES
  FeedbackReport.h FeedbackReport.cpp
  AppVersionInfo.h AppVersionInfo.cpp
  AccessibilityDisplayReading.h LiveAccessibilityDisplayReader.h
  SurfaceTransitionStyle.h SurfaceFillStyle.h AccessibilityDisplayPolicy.h
  LoginItemState.h
  LoginItemPolicy.h LoginItemPolicy.cpp
  TestChannelPolicy.h TestChannelPolicy.cpp
  MainThreadStalls.h MainThreadStalls.cpp
  MainThreadDatabaseUses.h MainThreadDatabaseUses.cpp
  MainThreadWaits.h MainThreadWaits.cpp
  FerrickVersion.h FKWindowLevel.h
)
list(APPEND CORE_SOURCES
  RecordedHotkeySettings.h RecordedHotkeySettings.cpp
  HideFromScreenRecordingSettings.h HideFromScreenRecordingSettings.cpp
  VersionBannerSettings.h VersionBannerSettings.cpp
)
