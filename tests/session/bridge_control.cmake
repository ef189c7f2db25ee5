kelmora_test(session_bridge_control_test
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/BridgeStartTest.cpp
             LIBS kelmora_session kelmora_session_test_support)
