kelmora_qt_test(app_bridge_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/BridgeModelTest.cpp)
