kelmora_qt_test(app_screenshots_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTest.cpp
                ${PROJECT_SOURCE_DIR}/tests/session/SsdpResponder.cpp)
