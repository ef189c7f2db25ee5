kelmora_test(streamserver_tests
  SOURCES
    LoopbackClient.cpp
    RealDecoders.cpp
    RequestReaderTest.cpp
    StreamRequestTest.cpp
    StreamListenTest.cpp
    StreamDeliveryTest.cpp
    StreamDecoderTest.cpp
    StreamPacingTest.cpp
    StreamSkipDecoderTest.cpp
  LIBS kelmora_server
  LABELS tsan)
# A FLAC library that fails at a chosen step, for the 503 of a client whose encoder cannot start.
target_compile_definitions(streamserver_tests PRIVATE "FAKE_FLAC_COMPLETE=\"$<TARGET_FILE:fake_flac_complete>\"")
target_link_libraries(streamserver_tests PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(streamserver_tests fake_flac_complete)
