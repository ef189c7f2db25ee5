kelmora_fuzzer(fuzz_ssdp_message ${CMAKE_CURRENT_LIST_DIR}/SsdpMessageFuzz.cpp kelmora_protocol)
