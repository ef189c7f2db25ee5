kelmora_qt_test(app_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp)
kelmora_qt_test(app_speaker_library_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeakerLibraryTest.cpp)
