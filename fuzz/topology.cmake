kelmora_fuzzer(fuzz_topology ${CMAKE_CURRENT_LIST_DIR}/TopologyFuzz.cpp kelmora_protocol)
