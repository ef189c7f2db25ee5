# The audio test on the private sound servers; shares their lock with the capture suites.
kelmora_qt_test(app_self_test_sound_server_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SelfTestSoundServerTest.cpp
                ${PROJECT_SOURCE_DIR}/tests/capture/SoundServerTestSupport.cpp
                LIBS GTest::gtest)
set_tests_properties(app_self_test_sound_server_test PROPERTIES RESOURCE_LOCK sound_servers)
