# The capture logic against a scripted backend: no sound server needed.
kelmora_test(capture_test SOURCES SystemCaptureTest.cpp RedirectLedgerTest.cpp SoundServerTestSupport.cpp LIBS kelmora_capture)

# Real captures on the private sound servers of scripts/sound-servers. They change the servers'
# default sink and streams, so no two of them (nor other suites holding the lock) run at once.
# Their recordings hand audio between the sound server's threads and the stream queue: also
# under ThreadSanitizer.
add_executable(capture_server_test CaptureServerTest.cpp SoundServerTestSupport.cpp RestoreDatabase.cpp)
target_link_libraries(capture_server_test PRIVATE kelmora_capture GTest::gmock GTest::gtest_main)
add_executable(capture_holder CaptureHolder.cpp)
target_link_libraries(capture_holder PRIVATE kelmora_capture)
add_dependencies(capture_server_test capture_holder)
target_compile_definitions(capture_server_test PRIVATE KELMORA_CAPTURE_HOLDER="$<TARGET_FILE:capture_holder>")
gtest_discover_tests(capture_server_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 RESOURCE_LOCK sound_servers
                     LABELS tsan)
add_dependencies(tsan_tests capture_server_test)
