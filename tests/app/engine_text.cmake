kelmora_qt_test(app_engine_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineTextTest.cpp)
