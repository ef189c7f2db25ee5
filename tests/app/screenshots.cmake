# The README's pictures of the panel, rendered on the offscreen platform (see PanelScreenshots.cpp).
kelmora_qt_test(app_panel_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelScreenshots.cpp)
target_compile_definitions(app_panel_screenshots
                           PRIVATE KELMORA_SCREENSHOT_DEFAULT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
