# The windows on a laptop's 1366×768 screen, and on a 1600×1000 one at scale factor 2 (800×500).
kelmora_qt_test(app_screen_768_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenTest.cpp)
set_tests_properties(app_screen_768_test PROPERTIES ENVIRONMENT
                     "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screens/laptop-768.json;KELMORA_SCREEN_FITS=yes")
add_test(NAME app_screen_scale_2_test COMMAND app_screen_768_test)
set_tests_properties(app_screen_scale_2_test PROPERTIES TIMEOUT 300 LABELS app ENVIRONMENT
                     "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screens/large-1600.json;QT_SCALE_FACTOR=2;KELMORA_SCREEN_FITS=no")
