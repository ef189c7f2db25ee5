# The tray item on a virtual X server with a private session bus; the program starts both.
find_package(Qt6 REQUIRED COMPONENTS DBus)
kelmora_qt_test(app_tray_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StatusNotifierWatcher.hpp
                LIBS Qt6::DBus)
set_tests_properties(app_tray_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
add_test(NAME app_tray_absent_test COMMAND app_tray_test)
set_tests_properties(app_tray_absent_test PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "QT_QPA_PLATFORM=xcb;KELMORA_TRAY_TEST=absent")
add_test(NAME app_tray_xembed_test COMMAND app_tray_test)
set_tests_properties(app_tray_xembed_test PROPERTIES TIMEOUT 300 LABELS app
                     ENVIRONMENT "QT_QPA_PLATFORM=xcb;KELMORA_TRAY_TEST=xembed")
