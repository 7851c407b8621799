list(APPEND CORE_TEST_SOURCES
  HotkeyValidatorTest.cpp
  HubContentTest.cpp
  ReferenceHubSurfaceTest.cpp
  GeometryTest.cpp
  GlancePolicyTest.cpp
  AppDataDirectoryTest.cpp
  LaunchGuardTest.cpp
  FeedbackReportTest.cpp
  CorePoliciesTest.cpp
  CoreSettingsTest.cpp
  ShortcutCatalogTest.cpp
  ShortcutLabelTest.cpp
  GraphemesTest.cpp
  MainThreadStallsTest.cpp
  MainThreadDatabaseUsesTest.cpp
  MainThreadWaitsTest.cpp
)
