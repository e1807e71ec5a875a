# The Debian package (`make package`, CPack): the program, its desktop entry, our icon (SVG
# and PNG sizes in the hicolor theme), AppStream metainfo, the manual page,
# and the copyright and changelog Debian asks for.
include(GNUInstallDirs)
find_program(VARKO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VARKO_GZIP gzip REQUIRED)

set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_out ${CMAKE_BINARY_DIR}/packaging)
set(_made)
foreach(size 16 24 32 48 64 128 256)
  set(png ${_out}/icons/${size}x${size}/varko.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}/icons/${size}x${size}
    COMMAND ${VARKO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${_pkg}/varko.svg
    DEPENDS ${_pkg}/varko.svg VERBATIM)
  list(APPEND _made ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page is written for the program, in Portuguese; only its version is filled in.
configure_file(${_pkg}/varko.1 ${_out}/varko.1 @ONLY)
add_custom_command(OUTPUT ${_out}/varko.1.gz
  COMMAND ${VARKO_GZIP} -9nc ${_out}/varko.1 > ${_out}/varko.1.gz
  DEPENDS ${_out}/varko.1 ${_pkg}/varko.1)
add_custom_command(OUTPUT ${_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
  COMMAND ${VARKO_GZIP} -9nc ${_pkg}/changelog > ${_out}/changelog.gz
  DEPENDS ${_pkg}/changelog)
list(APPEND _made ${_out}/varko.1.gz ${_out}/changelog.gz)
add_custom_target(varko_package_files ALL DEPENDS ${_made})

install(TARGETS varko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg}/varko.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/br.com.talvex.varko.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg}/varko.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_out}/varko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/copyright ${_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varko)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varko)
set(CPACK_PACKAGE_VENDOR "Talvex Software")
set(CPACK_PACKAGE_CONTACT "Talvex Software <contato@talvex.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "An attendant logs in, keeps the registers of clients, users
and service types, opens a service order when equipment comes in, adds the
services performed, records the payment and prints receipts and listings.
A shop with one PC uses the embedded SQLite file; a shop with several
machines uses a PostgreSQL server.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.talvex.com.br")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the window system plugins. Then
# what a shop expects without being bound to it: pg_dump for a server's backups, Qt's own
# dialogs in Portuguese, the icon theme the menu icon lives in, xdg-open for mail and the
# browser; the calculator and the on-screen keyboard the main window starts. SQLite and
# libpq are linked, and found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "postgresql-client, qt6-translations-l10n, hicolor-icon-theme, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-calculator | galculator | kcalc, onboard | florence")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
