# Where cdpd and its private libraries go when installed. cdpd finds the plug-in by the path from
# its own directory to CDPD_INSTALL_PLUGINDIR, so an installed tree may be moved as a whole.
include(GNUInstallDirs)
set(CDPD_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/cdpd)
file(RELATIVE_PATH CDPD_PLUGIN_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_SBINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/cdpd)
