# Global shortcuts: the router, its event values, installed bindings, the
# arrival check and the secure-input notice.
list(APPEND CORE_SOURCES
  HotkeyRouter.h HotkeyRouter.cpp
  HotkeyBinding.h HotkeyBinding.cpp
  ClipboardHotkey.h ClipboardHotkey.cpp
  HotkeyArrivalState.h
  HotkeyArrivalCheck.h HotkeyArrivalCheck.cpp
  HotkeyRecordingState.h HotkeyRecordingState.cpp
  SecureEventInputNotice.h SecureEventInputNotice.cpp
  SecureEventInputEdgeDetector.h SecureEventInputEdgeDetector.cpp
)
