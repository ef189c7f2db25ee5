kelmora_qt_test(app_setup_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupViewTest.cpp)
