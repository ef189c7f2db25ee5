kelmora_qt_test(app_panel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelViewTest.cpp)
