kelmora_test(platform_parsing_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlParserTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CurlUrlTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UuidTest.cpp
  LIBS kelmora_platform)
