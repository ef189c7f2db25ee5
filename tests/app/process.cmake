# The application as processes: the program, and a child that runs the same application and
# reports what the tests wait for. They use the private sound servers of scripts/sound-servers.
add_executable(app_child ${CMAKE_CURRENT_LIST_DIR}/AppChild.cpp)
target_link_libraries(app_child PRIVATE kelmora_app)
add_executable(app_process_test ${CMAKE_CURRENT_LIST_DIR}/AppProcessTest.cpp
               ${PROJECT_SOURCE_DIR}/tests/capture/SoundServerTestSupport.cpp)
target_link_libraries(app_process_test PRIVATE kelmora_app kelmora_session_test_support GTest::gtest_main)
add_dependencies(app_process_test app_child kelmora)
target_compile_definitions(app_process_test PRIVATE KELMORA_APP_CHILD="$<TARGET_FILE:app_child>"
                                                    KELMORA_APP_BINARY="$<TARGET_FILE:kelmora>")
gtest_discover_tests(app_process_test DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 300 LABELS app RESOURCE_LOCK sound_servers)
