kelmora_qt_test(app_lifecycle_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppLifecycleTest.cpp)
