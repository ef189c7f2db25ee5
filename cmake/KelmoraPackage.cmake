# What `cmake --install` puts on a system, and the Debian package CPack makes of it: the
# program, its desktop entry, its icon in the hicolor theme and its AppStream metainfo.
include(GNUInstallDirs)

install(TARGETS kelmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/kelmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/look/icons/kelmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/io.github.kelmora.Kelmora.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plays the system audio on a Sonos speaker group")
set(CPACK_PACKAGE_CONTACT "Kelmora developers <kelmora@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Qt with its platform plugins (the tray goes over D-Bus), the speaker requests, the sound
# server and the test sound. FLAC and MP3 streams need libFLAC and ffmpeg; without them only
# those formats are missing, so they are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6svg6 (>= 6.4), libqt6dbus6 (>= 6.4), qt6-qpa-plugins, libcurl4, libexpat1, libpulse0, libsndfile1, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libflac12, ffmpeg, qt6-translations-l10n")
include(CPack)
