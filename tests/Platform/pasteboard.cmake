# The clipboard: the X11 pasteboard and the paste keystroke against a private
# Xvfb, with xclip and a small fixture program as the other clients.
list(APPEND PLATFORM_TEST_SOURCES
  X11PasteboardTest.cpp
)
add_executable(ClipboardFixture ClipboardFixture.cpp)
target_compile_options(ClipboardFixture PRIVATE ${ONDREL_WARNINGS})
target_link_libraries(ClipboardFixture PRIVATE Qt6::Gui PkgConfig::ONDREL_PASTEBOARD_X11)
