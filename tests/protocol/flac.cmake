foreach(variant complete without_init_stream)
  add_library(fake_flac_${variant} SHARED FakeFLAC.c)
endforeach()
target_compile_definitions(fake_flac_without_init_stream PRIVATE FAKE_FLAC_WITHOUT_INIT_STREAM)

kelmora_test(flac_tests SOURCES FLACTest.cpp LIBS kelmora_protocol ${CMAKE_DL_LIBS})
target_compile_definitions(flac_tests PRIVATE
  "FAKE_FLAC_COMPLETE=\"$<TARGET_FILE:fake_flac_complete>\""
  "FAKE_FLAC_WITHOUT_INIT_STREAM=\"$<TARGET_FILE:fake_flac_without_init_stream>\"")
add_dependencies(flac_tests fake_flac_complete fake_flac_without_init_stream)
