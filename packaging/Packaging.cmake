# Install rules and the Debian package: cmake --build build --target package writes build/tevanu_<version>_<arch>.deb.
include(GNUInstallDirs)
install(TARGETS tevanu tevanu-admin tevanu-xlsread RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tevanu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tevanu.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevanu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tevanu maintainers <maintainers@tevanu.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Office program of one kindergarten: children, fees, receipts, arrears")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The libraries the three programs link (libzip and libxlsxwriter among them), as Debian names them; fonts for
# Chinese text on screen and paper.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, libqt6charts6, libqt6sql6-sqlite, libqt6sql6-psql, libpq5, qt6-translations-l10n")
# pg_dump and pg_restore back up and restore a database on a PostgreSQL server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client")
include(CPack)
