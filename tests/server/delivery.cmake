kelmora_test(delivery_tests
  SOURCES DelayRuleTest.cpp ListenerBacklogTest.cpp Mp3FramerTest.cpp RealDecoders.cpp
  LIBS kelmora_server)
