# The reader is pure, so the harness compiles it directly instead of linking the server layer
# with everything beneath it.
kelmora_fuzzer(fuzz_request_reader ${CMAKE_CURRENT_SOURCE_DIR}/request_reader.cpp)
target_sources(fuzz_request_reader PRIVATE ${PROJECT_SOURCE_DIR}/server/RequestReader.cpp)
target_include_directories(fuzz_request_reader PRIVATE ${PROJECT_SOURCE_DIR})
