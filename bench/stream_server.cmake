kelmora_benchmark(bench_stream_server SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamServerBench.cpp LIBS kelmora_server)
