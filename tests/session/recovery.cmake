kelmora_test(session_recovery_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FetchRecoveryTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/DropCauseTest.cpp LIBS kelmora_session)
