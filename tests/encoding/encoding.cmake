kelmora_test(encoding_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChildProcessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorTailTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FFmpegCommandTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EncoderPumpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EncoderMp3Test.cpp
  LIBS kelmora_encoding
  LABELS tsan)
