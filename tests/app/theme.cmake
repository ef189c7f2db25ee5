kelmora_qt_test(app_theme_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThemeTest.cpp)
