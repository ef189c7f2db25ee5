# What `cmake --install` and the Debian package hold.
add_test(NAME app_install_test COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/InstallCheck.sh ${PROJECT_BINARY_DIR})
set_tests_properties(app_install_test PROPERTIES TIMEOUT 300 LABELS app)
