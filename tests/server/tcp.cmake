kelmora_test(server_tcp_tests SOURCES TcpListenerTest.cpp TcpConnectionTest.cpp LIBS kelmora_server LABELS tsan)
