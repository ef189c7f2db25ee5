# Runs for a fixed time and prints its figures, so it is a plain program; needs the test support
# (fake speakers, SSDP senders, the private network).
if(TARGET kelmora_test_support)
  add_executable(bench_discovery_flood ${CMAKE_CURRENT_SOURCE_DIR}/DiscoveryFloodBench.cpp
                 ${PROJECT_SOURCE_DIR}/tests/session/SsdpResponder.cpp)
  target_link_libraries(bench_discovery_flood PRIVATE kelmora_session kelmora_test_support kelmora_test_loop)
endif()
