# JUCE 7 from the system. One INTERFACE target carries every setting; one static
# library holds the compiled modules for everything that is not a deliverable, so
# the modules are compiled once for all tests. In a build with the plug-in it
# compiles nothing and hands on the plug-in's modules (standalone/Deliverables.cmake).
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

# The audio device, file format and utility modules, which only the standalone program's classes
# use, are compiled into quorvane_juce_devices: a build of the other tests or of the fuzz targets
# leaves them out.
set(QUORVANE_JUCE_DEVICE_MODULES juce_audio_devices juce_audio_formats juce_audio_utils)
list(TRANSFORM QUORVANE_JUCE_DEVICE_MODULES PREPEND juce:: OUTPUT_VARIABLE device_modules)
set(other_modules ${QUORVANE_JUCE_MODULES})
list(REMOVE_ITEM other_modules ${device_modules})

# Compiled modules for tests, benchmarks and fuzz targets. Its definitions reach the project's
# libraries and through them the deliverables, whose JUCE sets its own (JucePlugin_*): define here
# only what quorvane_juce_config holds, so nothing is defined twice with another value.
add_library(quorvane_juce STATIC)
target_link_libraries(quorvane_juce
  PRIVATE ${other_modules}
  PUBLIC quorvane_juce_config)
# The device modules' definitions without their sources, so that every module is compiled with the
# same settings (their include folders are among the other modules').
foreach(module ${device_modules})
  target_compile_definitions(quorvane_juce PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
# Re-export what the modules give their users, without their sources.
target_include_directories(quorvane_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvane_juce INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,COMPILE_DEFINITIONS>)
set_target_properties(quorvane_juce PROPERTIES CXX_VISIBILITY_PRESET default)

add_library(quorvane_juce_devices STATIC)
target_link_libraries(quorvane_juce_devices PUBLIC quorvane_juce)
foreach(module ${QUORVANE_JUCE_DEVICE_MODULES})
  get_target_property(sources juce::${module} INTERFACE_SOURCES)
  target_sources(quorvane_juce_devices PRIVATE ${sources})
  # The module's system libraries; its JUCE dependencies are in quorvane_juce.
  get_target_property(libraries juce::${module} INTERFACE_LINK_LIBRARIES)
  list(FILTER libraries EXCLUDE REGEX "^(juce::)?juce_")
  target_link_libraries(quorvane_juce_devices PRIVATE ${libraries})
endforeach()
set_target_properties(quorvane_juce_devices PROPERTIES CXX_VISIBILITY_PRESET default)

# Headers and settings only: what the project's own JUCE-using libraries compile against.
# Deliverables supply the compiled modules themselves (juce_add_plugin's shared code),
# tests link quorvane_juce.
add_library(quorvane_juce_headers INTERFACE)
target_link_libraries(quorvane_juce_headers INTERFACE quorvane_juce_config)
target_include_directories(quorvane_juce_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvane_juce_headers INTERFACE
  $<TARGET_PROPERTY:quorvane_juce,COMPILE_DEFINITIONS>)

# Precompiled JUCE headers. A target that compiles against JUCE calls
#   quorvane_juce_precompiled_headers(<target>)                     its own precompiled header
#   quorvane_juce_precompiled_headers(<target> REUSE_FROM <other>)  the header of a target with
#                                                                   the same compile settings
# EXTRA <headers...> adds headers to an own one (the tests add GoogleTest).
# On by default with clang, which reads a precompiled header lazily. GCC 12 maps and relocates the
# whole header (about 400 MB for JUCE) in every compile: that costs as much CPU time as parsing
# JUCE's headers and far more memory, so with GCC it is off unless asked for.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(quorvane_pch_default ON)
else()
  set(quorvane_pch_default OFF)
endif()
option(QUORVANE_PCH "Precompile JUCE's headers for the project's JUCE-using targets" ${quorvane_pch_default})
set(QUORVANE_JUCE_PCH_HEADERS
  <juce_audio_processors/juce_audio_processors.h>
  <juce_audio_utils/juce_audio_utils.h>
  <juce_gui_extra/juce_gui_extra.h>)
function(quorvane_juce_precompiled_headers target)
  cmake_parse_arguments(arg "" "REUSE_FROM" "EXTRA" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(NOT QUORVANE_PCH OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  if(arg_REUSE_FROM AND TARGET ${arg_REUSE_FROM})
    get_target_property(owner_type ${arg_REUSE_FROM} TYPE)
    if(NOT owner_type STREQUAL "INTERFACE_LIBRARY")
      target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
      return()
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${QUORVANE_JUCE_PCH_HEADERS} ${arg_EXTRA})
endfunction()

# Unity builds: a target's sources compiled in batches, so that JUCE's (and GoogleTest's) headers are
# parsed once per batch instead of once per file. Most of the project's compile time is that parsing.
option(QUORVANE_UNITY "Compile the project's JUCE-using libraries and tests in batches" ON)
set(QUORVANE_UNITY_BATCH 8 CACHE STRING "Source files per batch of a unity build")
#   quorvane_unity_build(<target> [ALONE <sources...>])
# Files named after ALONE are compiled on their own: their file-local names (anonymous namespaces,
# statics) clash with another file's. A new clash shows as a redefinition or an ambiguous call in
# Unity/unity_<n>_cxx.cxx; add the file named in the error to its target's ALONE list.
function(quorvane_unity_build target)
  cmake_parse_arguments(arg "" "" "ALONE" ${ARGN})
  if(NOT QUORVANE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVANE_UNITY_BATCH})
  # GCC takes an included .cpp for a header and warns about test fixtures in anonymous namespaces.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(arg_ALONE)
    set_source_files_properties(${arg_ALONE} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
