# JUCE is compiled once into the static library juce_bundle, which every
# JUCE target links (compiling the modules per target would cost minutes).
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(juce_bundle STATIC)
target_link_libraries(juce_bundle
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_audio_basics
    juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_devices
    juce::juce_audio_utils juce::juce_cryptography juce::juce_dsp juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  PUBLIC
    juce::juce_recommended_config_flags PkgConfig::CODECS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(juce_bundle
  PUBLIC
    JUCE_WEB_BROWSER=0 JUCE_USE_CURL=1 JUCE_LOAD_CURL_SYMBOLS_LAZILY=1 JUCE_JACK=1 JUCE_JACK_CLIENT_NAME="Morvanta" JUCE_ALSA=1 JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  INTERFACE $<TARGET_PROPERTY:juce_bundle,COMPILE_DEFINITIONS>)
target_include_directories(juce_bundle SYSTEM INTERFACE $<TARGET_PROPERTY:juce_bundle,INCLUDE_DIRECTORIES>)
target_compile_options(juce_bundle PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
target_compile_options(juce_bundle INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
set_target_properties(juce_bundle PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's URL requests speak http and https through libcurl (without it JUCE
# on Linux has plain http only). The bundle loads libcurl when the first
# request is made instead of linking it, so the programs that make no
# requests (the engine's tools) do not depend on it; the update check links
# it (app/update), so the application loads that same library at start.
target_include_directories(juce_bundle PRIVATE ${CURL_INCLUDE_DIRS})
# (JUCE asks libcurl for the content length the old way.)
target_compile_options(juce_bundle PRIVATE -Wno-deprecated-declarations)

# MessageManager::runDispatchLoopUntil, which tests use to pump the message
# queue, only exists when JUCE is compiled with JUCE_MODAL_LOOPS_PERMITTED=1.
# The JUCE units of the bundle are compiled with it (as an option, so the
# interface definitions above do not carry it on), and only test targets opt
# in to seeing the modal-loop declarations by linking juce_modal_loops. The
# flag adds or removes function declarations and default arguments only (no
# data members, virtual functions or inline bodies), so our other code, which
# sees it as 0, keeps the compile-time guard against modal loops and links
# against the same library.
target_compile_options(juce_bundle PRIVATE -DJUCE_MODAL_LOOPS_PERMITTED=1)
add_library(juce_modal_loops INTERFACE)
target_compile_definitions(juce_modal_loops INTERFACE JUCE_MODAL_LOOPS_PERMITTED=1)
target_link_libraries(juce_modal_loops INTERFACE juce_bundle)

# JUCE's own checks (jassert) stay compiled into its units in every build
# type and report a failure through Logger::writeToLog as "JUCE Assertion
# failure in <file>:<line>", so tests can catch misuse of JUCE, and the
# program reports it on standard error instead of going on silently. Like the
# flag above it changes no layout; our own code does not see it (its inline
# JUCE code stays free of checks), except the tests, through
# juce_assertion_log.
target_compile_options(juce_bundle PRIVATE -DJUCE_LOG_ASSERTIONS=1)
# (GCC 12 then sees a false buffer overflow in juce_dsp's filter design.)
target_compile_options(juce_bundle PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow>)
add_library(juce_assertion_log INTERFACE)
target_compile_definitions(juce_assertion_log INTERFACE JUCE_LOG_ASSERTIONS=1)
