kelmora_test(session_bridge_control_test
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/BridgeStartTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/BridgeStopTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/BridgeVolumeTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/BridgeChecksTest.cpp
             LIBS kelmora_session kelmora_session_test_support
             LABELS tsan)
