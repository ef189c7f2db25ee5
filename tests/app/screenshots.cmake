# The README's pictures of the panel, rendered on the offscreen platform into docs/.
kelmora_qt_test(app_panel_screenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelScreenshots.cpp)
target_compile_definitions(app_panel_screenshots PRIVATE KELMORA_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")
