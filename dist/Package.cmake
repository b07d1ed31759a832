# `make package`: a Debian package of the installed tree for /usr, made by CPack. Its
# dependencies are the packages of the shared libraries the program links (dpkg-shlibdeps) and
# Qt's platform plugins, which Qt loads at run time and which no library links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Halvora)
set(CPACK_PACKAGE_CONTACT "Halvora Tarnwell maintainers <tarnwell@halvora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "anti-spam filter for POP3 mail accounts")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tarnwell sits between one person's mail accounts and their mail program: at
intervals it logs in to each POP3 account, reads the headers of the new
messages and classifies every message with a friends list and filters on the
sender, the subject, the text, any header and the sender's country.
.
Good mail stays on the server for the mail program; possible spam is marked,
and spam is deleted from the server into a local Killed Mail folder, where it
can be read, complained about or rescued. Tarnwell can send complaints about
spam to the abuse desks of the domains involved.
.
It runs in the system tray of the desktop, without a window as a systemd user
service, or from the shell.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see /usr as their prefix, as the installed program and its units do.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.halvora.example/tarnwell/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# Certificates for the TLS connections, xdg-open for documents and links, pon and poff for
# dial-up connections.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ppp)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
