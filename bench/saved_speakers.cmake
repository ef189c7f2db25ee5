# The main-loop items of the saved speakers (see SavedSpeakersBench.cpp); needs the application
# and the test support.
if(TARGET kelmora_app AND TARGET kelmora_session_test_support)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(bench_saved_speakers ${CMAKE_CURRENT_SOURCE_DIR}/SavedSpeakersBench.cpp)
  target_link_libraries(bench_saved_speakers PRIVATE kelmora_app kelmora_session_test_support Qt6::Test
                                                     benchmark::benchmark)
endif()
