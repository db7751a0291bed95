# Installing the native program as a screen-saver module. The Debian package
# (debian/, `make package`) holds what these rules install. Only `velomire`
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

# Debian wants the manual page and the changelog compressed, without time
# stamps. The changelog and the copyright are the Debian package's (where
# debhelper installs them itself); a plain `cmake --install` gets them too.
foreach(doc packaging/velomire.6 debian/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${doc} > ${CMAKE_BINARY_DIR}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc} VERBATIM)
endforeach()
add_custom_target(velomire_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/velomire.6.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/velomire.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velomire)
