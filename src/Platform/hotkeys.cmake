# Global shortcuts: the transport interface, the X11 transports and their key
# translation table, the secure-input probe, and the fake transport for tests.
list(APPEND PLATFORM_SOURCES
  HotkeyEventTransport.h
  SecureEventInputProbe.h null/NullSecureEventInputProbe.h
  x11/X11KeyTranslation.h x11/X11KeyTranslation.cpp
  x11/X11HotkeyTransport.h x11/X11HotkeyTransport.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeHotkeyTransport.h fake/FakeHotkeyTransport.cpp
)
