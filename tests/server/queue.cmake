kelmora_test(server_queue_tests SOURCES SerialQueueTest.cpp RepeatingTimerTest.cpp ReadSourceTest.cpp
             LIBS kelmora_server LABELS tsan)
