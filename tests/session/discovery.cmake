kelmora_test(session_discovery_test
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeakerSearchTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SightingFilterTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/SsdpResponder.cpp
             LIBS kelmora_session kelmora_test_support
             LABELS tsan)
