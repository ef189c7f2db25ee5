# The controller on the private sound servers; shares their lock with the capture suites.
add_executable(session_bridge_sound_server_test ${CMAKE_CURRENT_LIST_DIR}/BridgeSoundServerTest.cpp
               ${PROJECT_SOURCE_DIR}/tests/capture/SoundServerTestSupport.cpp)
target_link_libraries(session_bridge_sound_server_test PRIVATE kelmora_session kelmora_session_test_support kelmora_test_loop
                      GTest::gmock GTest::gtest_main)
gtest_discover_tests(session_bridge_sound_server_test DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 300 RESOURCE_LOCK sound_servers)
