# The README's pictures of the panel, rendered on the offscreen platform (see PanelScreenshots.cpp).
kelmora_qt_test(app_panel_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelScreenshots.cpp)
target_compile_definitions(app_panel_screenshots
                           PRIVATE KELMORA_SCREENSHOT_DEFAULT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
# The same in a dark palette, as "<name>-dark.png".
add_test(NAME app_panel_screenshots_dark COMMAND app_panel_screenshots)
set_tests_properties(app_panel_screenshots_dark PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "KELMORA_SCREENSHOT_PALETTE=dark")
# And in English, as "<name>-en.png".
add_test(NAME app_panel_screenshots_english COMMAND app_panel_screenshots)
set_tests_properties(app_panel_screenshots_english PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "KELMORA_SCREENSHOT_LANGUAGE=en")
