kelmora_test(support_fake_speaker_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FakeSpeakerTest.cpp
             LIBS kelmora_test_support kelmora_platform LABELS tsan)
