# The Debian package: `cpack` (scripts/package) turns these install rules into
# wheatroad_VERSION_ARCH.deb. The program looks for its scenes beside itself, at
# ../share/wheatroad/scenes, the autoplay plans beside the scenes and its window and physics modules at
# ../lib/wheatroad, so the package works wherever it is unpacked; the fonts come from
# Debian's font package, not from us.

# A browser build has no package (and its program cannot run here for the manual page).
if(EMSCRIPTEN)
  return()
endif()
include(GNUInstallDirs)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "farming game: drive the wheat from the field to the city")
set(CPACK_PACKAGE_DESCRIPTION "Drive the tractor with its changing implements and the animal-drawn carts
through nine missions that follow the wheat from the field to the city.
Progress is kept in $XDG_DATA_HOME/wheatroad (by default ~/.local/share/wheatroad).")

set(WR_SHARE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/wheatroad)
install(TARGETS wheatroad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window and physics modules, where the program looks for them (WR_MODULE_INSTALL_DIR, from bin/).
install(TARGETS wheatroad-window wheatroad-physics LIBRARY DESTINATION ${WR_MODULE_INSTALL_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/scenes DESTINATION ${WR_SHARE_DIR} FILES_MATCHING PATTERN "*.json")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/scenarios/autoplay DESTINATION ${WR_SHARE_DIR}/scenarios
  FILES_MATCHING PATTERN "*.plan")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/wheatroad.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# Drawn by the game itself (scripts/make-icon) and committed, so packaging needs no display.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/wheatroad.png
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps)

# The manual page is the program's own --help, in section 6 with the other games.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(WR_MAN ${CMAKE_BINARY_DIR}/wheatroad.6.gz)
  add_custom_command(OUTPUT ${WR_MAN}
    COMMAND ${HELP2MAN} --no-info --section=6 "--name=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}"
            --include=${CMAKE_SOURCE_DIR}/packaging/wheatroad.h2m
            --output=${CMAKE_BINARY_DIR}/wheatroad.6 $<TARGET_FILE:wheatroad>
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/wheatroad.6
    DEPENDS wheatroad ${CMAKE_SOURCE_DIR}/packaging/wheatroad.h2m VERBATIM)
  add_custom_target(wheatroad-man ALL DEPENDS ${WR_MAN})
  install(FILES ${WR_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(STATUS "help2man not found: the package will have no manual page (scripts/setup installs it)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wheatroad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Wheat Road developers <dev@wheatroad.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The linked libraries are found by dpkg-shlibdeps; what the program opens at run time is named
# here: the fonts by path, GL through SDL, libcurl with the first download, SQLite with the first
# settings file, libpng and libjpeg with the first picture, and links through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1, libcurl4, libsqlite3-0, libpng16-16, libjpeg62-turbo")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)

# Packs, unpacks into a scratch root and plays level 1 from there.
add_test(NAME package.deb COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_SOURCE_DIR}
  ${CMAKE_BINARY_DIR} $<TARGET_FILE:png_probe>)
set_tests_properties(package.deb PROPERTIES TIMEOUT 180)
