# The systemd units of the Debian package (packaging/systemd): a template
# service and timer that check one landing zone as an unprivileged system
# user, that user (sysusers.d), its state directory (tmpfiles.d), and the
# maintainer scripts that make both at install. Only the .deb carries them:
# the units name the programs in /usr/bin, where the package puts them,
# whereas the .tar.gz unpacks anywhere.
set(vx_systemd_sources ${PROJECT_SOURCE_DIR}/packaging/systemd)
# Debian 12 keeps units in /lib/systemd/system, as its systemd and
# debhelper install them; sysusers.d and tmpfiles.d are under /usr/lib
# (lib, not the multiarch library directory, under the package's /usr).
install(FILES ${vx_systemd_sources}/vx_h308d2e5-lot@.service ${vx_systemd_sources}/vx_h308d2e5-lot@.timer
  DESTINATION /lib/systemd/system COMPONENT systemd EXCLUDE_FROM_ALL)
install(FILES ${vx_systemd_sources}/vx_h308d2e5-lot.sysusers
  DESTINATION lib/sysusers.d RENAME vx_h308d2e5-lot.conf COMPONENT systemd EXCLUDE_FROM_ALL)
install(FILES ${vx_systemd_sources}/vx_h308d2e5-lot.tmpfiles
  DESTINATION lib/tmpfiles.d RENAME vx_h308d2e5-lot.conf COMPONENT systemd EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
