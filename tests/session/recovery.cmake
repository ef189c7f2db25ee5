kelmora_test(session_recovery_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FetchRecoveryTest.cpp LIBS kelmora_session)
