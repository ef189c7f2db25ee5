# Fakes shared by the test suites.
add_library(kelmora_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeSpeaker.cpp)
target_include_directories(kelmora_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kelmora_test_support PUBLIC kelmora_platform Threads::Threads)
