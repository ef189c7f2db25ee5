# The README's pictures of the panel, rendered on the offscreen platform (see PanelScreenshots.cpp).
kelmora_qt_test(app_panel_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelScreenshots.cpp)
target_compile_definitions(app_panel_screenshots
                           PRIVATE KELMORA_SCREENSHOT_DEFAULT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
# The same in a dark palette, as "<name>-dark.png".
add_test(NAME app_panel_screenshots_dark COMMAND app_panel_screenshots)
set_tests_properties(app_panel_screenshots_dark PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELMORA_SCREENSHOT_PALETTE=dark")
