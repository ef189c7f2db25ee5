kelmora_test(encoding_server_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EncoderServerTest.cpp
  LIBS kelmora_encoding kelmora_server
  LABELS tsan)
