kelmora_test(streamserver_tests
  SOURCES
    LoopbackClient.cpp
    RequestReaderTest.cpp
    StreamRequestTest.cpp
    StreamListenTest.cpp
  LIBS kelmora_server
  LABELS tsan)
