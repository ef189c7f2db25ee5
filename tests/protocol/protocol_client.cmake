kelmora_test(protocol_client_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SonosClientTest.cpp
  LIBS kelmora_protocol kelmora_test_support LABELS tsan)
