# Every wing of the application includes only itself and the wings below it that it names.
add_test(NAME app_wings_test COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/app "-DRULES=${KELMORA_WING_RULES}"
                                     -P ${PROJECT_SOURCE_DIR}/cmake/KelmoraWingsCheck.cmake)
set_tests_properties(app_wings_test PROPERTIES LABELS app)
