kelmora_test(protocol_texts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoapTextTest.cpp ${CMAKE_CURRENT_LIST_DIR}/XMLFieldsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SonosTopologyTest.cpp
  LIBS kelmora_protocol)
