# The translations against the sources, and no logic on a user-visible text.
add_test(NAME app_translations_test
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/TranslationsCheck.sh $<TARGET_FILE:Qt6::lupdate>
                 ${Qt6LinguistTools_DIR}/GenerateLUpdateProject.cmake
                 ${PROJECT_BINARY_DIR}/app/.lupdate/kelmora_app_shell_project.cmake ${PROJECT_SOURCE_DIR})
set_tests_properties(app_translations_test PROPERTIES TIMEOUT 300 LABELS app)
