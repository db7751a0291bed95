# Installing the native program as a screen-saver module, and the Debian
# package made from the same install rules (`make package`). Only `velomire`
# itself is installed: the test builds never are.
include(GNUInstallDirs)

set(VELOMIRE_MODULE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)

# The daemons look for their modules in /usr/libexec/xscreensaver; people who
# start the saver by hand (xss-lock, xautolock) find it on the PATH.
install(TARGETS velomire RUNTIME DESTINATION ${VELOMIRE_MODULE_DIR})
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK ../${VELOMIRE_MODULE_DIR}/velomire \"\${bin}/velomire\" SYMBOLIC)
  message(STATUS \"Installing: \${bin}/velomire -> ../${VELOMIRE_MODULE_DIR}/velomire\")
")

# The MATE entry names the program by its installed path, known only when
# installing (the package installs under /usr, `cmake --install` under its prefix).
install(CODE "
  set(VELOMIRE_MODULE_PATH \"\${CMAKE_INSTALL_PREFIX}/${VELOMIRE_MODULE_DIR}/velomire\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers/velomire.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/velomire.desktop.in\" \"\${entry}\" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
install(FILES packaging/velomire.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# Debian wants the manual page and the changelog compressed, without time stamps.
foreach(doc velomire.6 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/${doc} > ${CMAKE_BINARY_DIR}/${doc}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${doc} VERBATIM)
endforeach()
add_custom_target(velomire_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/velomire.6.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/velomire.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velomire)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velomire)
set(CPACK_PACKAGE_VERSION 1.0.0.1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install code above writes under $DESTDIR with the final prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3-D OpenGL screen saver: a planet inside blue rings")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A textured planet turns slowly inside five translucent blue rings, with a
line of credit text in a small bitmap font. It runs as a module of
XScreenSaver, xsecurelock and the MATE screen saver, or on its own full
screen until the first key press or mouse movement.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velomire developers <velomire@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories 0755 and files 0644 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
