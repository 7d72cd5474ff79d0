# The deliverables. Kelpon is the VST 2 plug-in (file Quorvane.so); Ombrix, the
# standalone program (file Quorvane), is in Ombrix.cmake.
#
# The project's libraries compile against JUCE's headers only; each deliverable
# compiles the JUCE modules itself (juce_add_plugin's shared code) with the same
# settings (quorvane_juce_config), and never links quorvane_juce. The tests use the
# plug-in's modules (below).

# Debian's fst-dev provides the VST 2 binary interface as pluginterfaces/vst2.x.
if(NOT TARGET juce_vst2_sdk)
  juce_set_vst2_sdk_path(/usr/include)
endif()

juce_add_plugin(Kelpon
  FORMATS VST
  PRODUCT_NAME "Quorvane"
  PLUGIN_NAME "Quorvane"
  COMPANY_NAME "Tralvek"
  PLUGIN_MANUFACTURER_CODE Trvk
  PLUGIN_CODE Tqzb
  VERSION 1.3.2
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT TRUE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  VST2_CATEGORY kPlugCategEffect
  COPY_PLUGIN_AFTER_BUILD FALSE)

# The plug-in's entry (vst/VstEntry.cpp) stands between hosts and JUCE's wrapper, which is compiled
# in vst/JuceVstWrapper.cpp with its entry points renamed instead of as juce_add_plugin's source.
get_target_property(QUORVANE_JUCE_MODULES_PATH juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set_source_files_properties(
  ${QUORVANE_JUCE_MODULES_PATH}/juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp
  PROPERTIES HEADER_FILE_ONLY ON)
target_sources(Kelpon_VST PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vst/JuceVstWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vst/VstEntry.cpp ${CMAKE_CURRENT_LIST_DIR}/vst/VstEntry.h)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/vst/VstEntry.cpp PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")

# Hosts see the VST 2 entry points only: the wrapper's own entry and the project's code stay inside.
target_link_options(Kelpon_VST PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/vst/exports.map)
set_property(TARGET Kelpon_VST APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/vst/exports.map)

# The file users see is Quorvane.so, not libQuorvane.so.
set_target_properties(Kelpon_VST PROPERTIES PREFIX "")
# `cmake --install build --strip --prefix ~/.vst` puts the plug-in without its debug information
# (a few MB instead of tens) straight into the folder.
install(TARGETS Kelpon_VST LIBRARY DESTINATION . COMPONENT plugin)

# The host shell gets its processor from the effect's createPluginFilter (quorvane_effect).
target_compile_options(Kelpon PRIVATE -Wall -Wextra)
# The libraries are linked without their usage requirements: those carry the settings
# of the test build of JUCE, while the plug-in's JUCE gets the shared settings directly
# and the plug-in's own (JucePlugin_*) from juce_add_plugin.
target_link_libraries(Kelpon
  PRIVATE
    $<LINK_ONLY:quorvane_editor> $<LINK_ONLY:quorvane_effect> $<LINK_ONLY:quorvane_core>
    $<LINK_ONLY:quorvane_engine> $<LINK_ONLY:quorvane_resources>
    ${QUORVANE_JUCE_MODULES}
    quorvane_juce_config)

# Tests and benchmarks link the plug-in's compiled JUCE modules instead of compiling them once
# more (quorvane_juce and quorvane_juce_devices compile nothing here). The settings are the same
# (quorvane_juce_config); the plug-in's own macros (JucePlugin_*, JUCE_SHARED_CODE) change nothing
# JUCE compiles for Linux outside the plug-in wrapper, and hidden symbols make no difference inside
# a program.
foreach(module ${QUORVANE_JUCE_MODULES})
  get_target_property(sources ${module} INTERFACE_SOURCES)
  set_source_files_properties(${sources} TARGET_DIRECTORY quorvane_juce PROPERTIES HEADER_FILE_ONLY ON)
endforeach()
target_link_libraries(quorvane_juce INTERFACE $<LINK_ONLY:Kelpon>)

# The JUCE modules sit in the shared-code archive, which the linker reads before the
# project's archives; the archive is named once more after them so that JUCE code
# needed only by the core is found too.
target_link_libraries(Kelpon_VST PRIVATE
  $<LINK_ONLY:quorvane_editor> $<LINK_ONLY:quorvane_effect> $<LINK_ONLY:quorvane_core>
  $<LINK_ONLY:quorvane_engine> $<LINK_ONLY:quorvane_resources> $<TARGET_FILE:Kelpon>)

include(${CMAKE_CURRENT_LIST_DIR}/Ombrix.cmake)

# The plug-in's own test host and its check of the built file.
include(${PROJECT_SOURCE_DIR}/tests/host/CMakeLists.txt OPTIONAL)
