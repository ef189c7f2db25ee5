# The controller's operations on the real sound servers, timed on the main thread; also under
# ThreadSanitizer.
add_executable(session_bridge_main_thread_test ${CMAKE_CURRENT_LIST_DIR}/BridgeMainThreadTest.cpp
               ${PROJECT_SOURCE_DIR}/tests/capture/SoundServerTestSupport.cpp)
target_link_libraries(session_bridge_main_thread_test PRIVATE kelmora_session kelmora_session_test_support
                      kelmora_test_loop GTest::gmock GTest::gtest_main)
gtest_discover_tests(session_bridge_main_thread_test DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 300 RESOURCE_LOCK sound_servers LABELS tsan)
add_dependencies(tsan_tests session_bridge_main_thread_test)
