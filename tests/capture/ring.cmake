kelmora_test(ring_tests SOURCES RingTest.cpp LIBS kelmora_capture Threads::Threads LABELS tsan)
