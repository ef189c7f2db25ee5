# The media player on a private session bus, also driven by playerctl.
find_package(Qt6 REQUIRED COMPONENTS DBus)
kelmora_qt_test(app_media_player_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaPlayerTest.cpp LIBS Qt6::DBus)
