# The self-test's sound, played and captured on the private sound servers.
add_executable(testsound_test TestSoundPlayerTest.cpp SoundServerTestSupport.cpp)
target_link_libraries(testsound_test PRIVATE kelmora_capture GTest::gmock GTest::gtest_main)
gtest_discover_tests(testsound_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 RESOURCE_LOCK sound_servers)
