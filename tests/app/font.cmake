kelmora_qt_test(app_font_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontTest.cpp)
