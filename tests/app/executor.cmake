kelmora_qt_test(app_main_executor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtMainExecutorTest.cpp)
