kelmora_test(dispatch_tests SOURCES SerialQueueTest.cpp RepeatingTimerTest.cpp ReadSourceTest.cpp
             LIBS kelmora_dispatch LABELS tsan)
