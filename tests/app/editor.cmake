kelmora_qt_test(app_speaker_editor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeakerEditorTest.cpp
                ${PROJECT_SOURCE_DIR}/tests/session/SsdpResponder.cpp)
