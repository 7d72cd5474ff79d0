# JUCE 7 from the system. One INTERFACE target carries every setting; one static
# library holds the compiled modules for everything that is not a deliverable, so
# the modules are compiled once for all tests.
find_package(JUCE CONFIG REQUIRED)

add_library(quorvane_juce_config INTERFACE)
target_compile_definitions(quorvane_juce_config INTERFACE
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_JACK=1
  JUCE_JACK_CLIENT_NAME="Quorvane JACK"
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_VST_RETURN_HEX_VERSION_NUMBER_DIRECTLY=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Debian's JUCE uses the system's codecs instead of its bundled copies.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(quorvane_juce_config INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

set(QUORVANE_JUCE_MODULES
  juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
  juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
  juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils)

# Compiled modules for tests, benchmarks and fuzz targets.
add_library(quorvane_juce STATIC)
target_link_libraries(quorvane_juce
  PRIVATE ${QUORVANE_JUCE_MODULES}
  PUBLIC quorvane_juce_config)
target_compile_definitions(quorvane_juce PUBLIC JUCE_STANDALONE_APPLICATION=0)
# Re-export what the modules give their users, without their sources.
target_include_directories(quorvane_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvane_juce INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,COMPILE_DEFINITIONS>)
set_target_properties(quorvane_juce PROPERTIES CXX_VISIBILITY_PRESET default)

# Headers and settings only: what the project's own JUCE-using libraries compile against.
# Deliverables supply the compiled modules themselves (juce_add_plugin's shared code),
# tests link quorvane_juce.
add_library(quorvane_juce_headers INTERFACE)
target_link_libraries(quorvane_juce_headers INTERFACE quorvane_juce_config)
target_include_directories(quorvane_juce_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvane_juce_headers INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,COMPILE_DEFINITIONS>)
