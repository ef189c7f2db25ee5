kelmora_fuzzer(fuzz_xml_fields ${CMAKE_CURRENT_LIST_DIR}/XmlFieldsFuzz.cpp kelmora_protocol)
