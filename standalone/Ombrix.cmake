# Ombrix: the standalone program (file Quorvane). It compiles the JUCE modules itself
# with the shared settings (quorvane_juce_config), as the plug-in does, and links the
# project's libraries without their usage requirements (those carry the test build's
# JUCE settings).
juce_add_gui_app(Ombrix
  PRODUCT_NAME "Quorvane"
  COMPANY_NAME "Tralvek"
  VERSION 1.3.2)
target_sources(Ombrix PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app/AppClass.cpp ${CMAKE_CURRENT_LIST_DIR}/app/AppClass.h)
target_include_directories(Ombrix PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(Ombrix PRIVATE -Wall -Wextra)
target_link_libraries(Ombrix
  PRIVATE
    $<LINK_ONLY:quorvane_standalone> $<LINK_ONLY:quorvane_editor> $<LINK_ONLY:quorvane_effect>
    $<LINK_ONLY:quorvane_core> $<LINK_ONLY:quorvane_engine> $<LINK_ONLY:quorvane_resources>
    ${QUORVANE_JUCE_MODULES}
    quorvane_juce_config)
# JUCE's assertions are logged in every build type; the program passes them to stderr only
# when QUORVANE_LOG_ASSERTIONS is set (JUCE asserts on normal events too, such as a JACK server
# that ends), as the real-device test (tools/test.d/standalone.sh) sets it.
target_compile_definitions(Ombrix PRIVATE JUCE_LOG_ASSERTIONS=1)
