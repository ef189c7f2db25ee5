kelmora_qt_test(app_english_texts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnglishTextsTest.cpp)
