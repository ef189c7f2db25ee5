# The word to the desktop when a stream ends by itself, with a notification server of its own.
find_package(Qt6 REQUIRED COMPONENTS DBus)
kelmora_qt_test(app_stream_end_notice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/StreamEndNoticeTest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/NotificationServer.hpp LIBS Qt6::DBus)
