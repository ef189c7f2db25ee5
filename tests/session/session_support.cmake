# A capture without a sound server and a stream fetcher that behaves like a speaker, for the
# controller's end-to-end suites.
add_library(kelmora_session_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FreePort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToneCaptureBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamFetcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListeningSpeaker.cpp)
target_include_directories(kelmora_session_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kelmora_session_test_support PUBLIC kelmora_capture kelmora_test_support Threads::Threads)
