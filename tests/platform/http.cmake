kelmora_test(platform_http_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpClientTest.cpp LIBS kelmora_platform LABELS tsan)
