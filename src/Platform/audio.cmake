# Audio capture stand-ins: PulseAudio sources and record streams, and extended
# attributes for the recording spool.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::ONDREL_PULSE)
  pkg_check_modules(ONDREL_PULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse)
  # libpulse's pkg-config adds -D_REENTRANT, which glibc no longer needs; passed
  # on to every target that links Platform it would void the shared precompiled
  # header.
  set_property(TARGET PkgConfig::ONDREL_PULSE PROPERTY INTERFACE_COMPILE_OPTIONS "")
endif()
list(APPEND PLATFORM_SOURCES
  AudioPcmBuffer.h
  MicAudioEngine.h MicAudioEngine.cpp
  AudioSourceDirectory.h
  ExtendedAttributes.h posix/PosixExtendedAttributes.cpp
  pulse/PulseConnection.h pulse/PulseConnection.cpp
  pulse/PulseAudioSourceDirectory.h pulse/PulseAudioSourceDirectory.cpp
  pulse/PulseMicAudioEngine.h pulse/PulseMicAudioEngine.cpp
  SoundServer.h
  pulse/PulseSoundServer.h pulse/PulseSoundServer.cpp
)
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_PULSE)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeMicAudioEngine.h fake/FakeMicAudioEngine.cpp
  fake/FakeAudioSourceDirectory.h
  fake/FakeSoundServer.h fake/FakeSoundServer.cpp
  fake/UnsupportedExtendedAttributes.h
)
