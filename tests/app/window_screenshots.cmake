# The pictures of the dashboard, the editor and the assistant (see WindowScreenshots.cpp).
kelmora_qt_test(app_window_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowScreenshots.cpp
                ${PROJECT_SOURCE_DIR}/tests/session/SsdpResponder.cpp)
target_compile_definitions(app_window_screenshots
                           PRIVATE KELMORA_SCREENSHOT_DEFAULT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
add_test(NAME app_window_screenshots_dark COMMAND app_window_screenshots)
set_tests_properties(app_window_screenshots_dark PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "KELMORA_SCREENSHOT_PALETTE=dark")
add_test(NAME app_window_screenshots_english COMMAND app_window_screenshots)
set_tests_properties(app_window_screenshots_english PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "KELMORA_SCREENSHOT_LANGUAGE=en")
