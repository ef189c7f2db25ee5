# Fakes shared by the test suites.
add_library(kelmora_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeSpeaker.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PrivateNetwork.cpp)
target_include_directories(kelmora_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kelmora_test_support PUBLIC kelmora_platform Threads::Threads)
# GCC warns that ThreadSanitizer does not model the fences inside Asio's handler invocation;
# Asio hands handlers between threads under its own mutexes, so the warning tells nothing here.
if(KELMORA_TSAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(kelmora_test_support PRIVATE -Wno-tsan)
endif()
