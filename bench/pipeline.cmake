# Runs until it is signalled, so it is a plain program rather than a Google Benchmark one.
add_executable(bench_pipeline ${CMAKE_CURRENT_SOURCE_DIR}/PipelineBench.cpp)
target_link_libraries(bench_pipeline PRIVATE kelmora_session kelmora_test_loop)
