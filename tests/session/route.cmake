kelmora_test(session_route_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/RouteProbeTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/StreamCountersTest.cpp
             LIBS kelmora_session kelmora_test_support)
