kelmora_qt_test(app_delegate_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/BridgeAppDelegateTest.cpp)
