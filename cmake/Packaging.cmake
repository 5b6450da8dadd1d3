# One Debian package of the whole suite, made by `cpack -G DEB` in the build
# directory; its library dependencies are worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavora developers")
set(CPACK_PACKAGE_CONTACT "Tavora developers <tavora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bookshop point of sale, search and stock programs")
set(CPACK_PACKAGE_DESCRIPTION
  "Three small windowed programs for a bookshop's cashier and manager, sharing\n\
one flat-file book database in a shop directory: tavora (point of sale),\n\
tavora_search (search) and tavora_update (database update), and tavora-shop,\n\
a command-line tool that checks, lists, exports and imports the shop's books.\n\
Also the widget toolkit the programs are drawn with, for building programs\n\
of the same look.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# All components (the suite, the toolkit) go into the one package.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
