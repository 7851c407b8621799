# Global shortcuts: the transport interface, the X11 transports (the active one,
# and the fallback with its key event filter), their key translation table, the
# secure-input probe (another program's keyboard grab, as the transport
# concludes it, judged by a pure machine; Ondrel's own keyboard holds never
# count), and the fakes for tests.
list(APPEND PLATFORM_SOURCES
  HotkeyEventTransport.h
  SecureEventInputProbe.h
  ForeignKeyboardGrabMachine.h ForeignKeyboardGrabMachine.cpp
  OwnKeyboardHolds.h OwnKeyboardHolds.cpp
  x11/QtPopupKeyboardHold.h x11/QtPopupKeyboardHold.cpp
  x11/ForeignKeyboardGrabProbe.h x11/ForeignKeyboardGrabProbe.cpp
  x11/X11KeyTranslation.h x11/X11KeyTranslation.cpp
  x11/X11HotkeyTransport.h x11/X11HotkeyTransport.cpp
  x11/X11DisplayProbe.h x11/X11DisplayProbe.cpp
  x11/QtKeyEventFilter.h x11/QtKeyEventFilter.cpp
  x11/X11FallbackHotkeyTransport.h x11/X11FallbackHotkeyTransport.cpp
)
# The fallback's key event filter reads QKeyEvent; the popup hold watches widgets.
list(APPEND PLATFORM_LIBS Qt6::Gui Qt6::Widgets)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeHotkeyTransport.h fake/FakeHotkeyTransport.cpp
  fake/FakeSecureEventInputProbe.h
)
# Shortcut recorders: the key capture inside Ondrel's windows and the question
# whether another program holds a chord.
list(APPEND PLATFORM_SOURCES
  ShortcutKeyCapture.h ChordOwnershipProbe.h
  x11/QtShortcutKeyCapture.h x11/QtShortcutKeyCapture.cpp
  x11/X11ChordOwnershipProbe.h x11/X11ChordOwnershipProbe.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeShortcutKeyCapture.h fake/FakeChordOwnershipProbe.h
)
