kelmora_qt_test(app_icons_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IconsTest.cpp)
