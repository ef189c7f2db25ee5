kelmora_qt_test(app_first_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FirstRunTest.cpp)
