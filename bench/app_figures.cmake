# The application's figures (see AppFigures.cpp); needs the application and the test support.
if(TARGET kelmora_app AND TARGET kelmora_session_test_support)
  find_package(Qt6 REQUIRED COMPONENTS DBus Test)
  add_executable(bench_app_figures ${CMAKE_CURRENT_SOURCE_DIR}/AppFigures.cpp
                 ${PROJECT_SOURCE_DIR}/tests/app/StatusNotifierWatcher.hpp)
  set_target_properties(bench_app_figures PROPERTIES AUTOMOC ON)
  target_link_libraries(bench_app_figures PRIVATE kelmora_app kelmora_session_test_support Qt6::DBus Qt6::Test)
endif()
