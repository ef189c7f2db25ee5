kelmora_test(streamserver_tests
  SOURCES
    LoopbackClient.cpp
    RequestReaderTest.cpp
    StreamRequestTest.cpp
    StreamListenTest.cpp
    StreamDeliveryTest.cpp
    StreamDecoderTest.cpp
  LIBS kelmora_server
  LABELS tsan)
