kelmora_qt_test(app_dashboard_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DashboardViewTest.cpp)
