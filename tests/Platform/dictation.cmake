# Dictation delivery's live services (the media players over a private bus,
# the focused-text offsets).
list(APPEND PLATFORM_TEST_SOURCES
  MprisMediaPlayersTest.cpp
  AtspiFocusedTextTest.cpp
  FocusedObjectSearchTest.cpp
)
