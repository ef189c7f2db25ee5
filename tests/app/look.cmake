kelmora_qt_test(app_look_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LookTest.cpp)
