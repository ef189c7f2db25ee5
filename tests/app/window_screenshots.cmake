# The pictures of the dashboard, the editor and the assistant (see WindowScreenshots.cpp).
kelmora_qt_test(app_window_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowScreenshots.cpp
                ${PROJECT_SOURCE_DIR}/tests/session/SsdpResponder.cpp)
target_compile_definitions(app_window_screenshots
                           PRIVATE KELMORA_SCREENSHOT_DEFAULT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
