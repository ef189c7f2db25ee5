kelmora_test(protocol_discovery_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SsdpMessageTest.cpp LIBS kelmora_protocol)
