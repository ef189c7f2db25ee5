kelmora_test(protocol_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ValueTypesTest.cpp LIBS kelmora_protocol)
