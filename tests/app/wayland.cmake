# The tray item on a headless weston with a private session bus; the program starts both. Qt's
# Wayland platform leaves a few allocations of libwayland-client (and of its own plugin, unloaded
# at the end) unfreed at exit, so leaks are not looked for in this program.
kelmora_qt_test(app_wayland_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaylandTest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/StatusNotifierWatcher.hpp LIBS Qt6::DBus)
set_tests_properties(app_wayland_test PROPERTIES
                     ENVIRONMENT "QT_QPA_PLATFORM=wayland;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
