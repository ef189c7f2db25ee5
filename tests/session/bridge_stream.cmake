kelmora_test(session_bridge_stream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/BridgeStreamTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/BridgeAtTheSpeakerTest.cpp LIBS kelmora_session kelmora_session_test_support)
