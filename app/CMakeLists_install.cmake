# The game as it installs (cmake --install BUILD --prefix PREFIX):
#   PREFIX/bin/orbello                                   the binary
#   PREFIX/share/orbello/                                its files (assets/)
#   PREFIX/share/applications/org.orbello.Orbello.desktop, PREFIX/share/metainfo/org.orbello.Orbello.metainfo.xml
#   PREFIX/share/icons/hicolor/NxN/apps/org.orbello.Orbello.png
#   PREFIX/share/man/man6/orbello.6                      made from --help
# The binary finds its files at ../share/orbello from its own folder, so bin/ and share/ are fixed
# here rather than taken from GNUInstallDirs. A build tree gets the same from an assets/ link beside
# its binaries.
set(ORB_APP_ID org.orbello.Orbello)  # names the desktop entry, the icons and the metainfo alike
set(ORB_RELEASE_DATE 2026-12-26)     # the date of the release named by project(VERSION)
set(ORB_ICON_SIZES 16 22 24 32 48 64 128 256 512)  # pixels; tools/gen_sprites.cpp --icons draws them

file(RELATIVE_PATH ORB_ASSETS_LINK ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/assets)
file(CREATE_LINK ${ORB_ASSETS_LINK} ${CMAKE_BINARY_DIR}/assets SYMBOLIC)

find_program(ORB_HELP2MAN help2man)
if(NOT ORB_HELP2MAN)
  message(FATAL_ERROR "help2man not found: it writes the man page (Debian: help2man; scripts/setup.sh installs it)")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/orbello.6
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${ORB_HELP2MAN} --section=6 --no-info --name "a 3D physics board game with magnets"
          --output=${CMAKE_BINARY_DIR}/orbello.6 $<TARGET_FILE:orbello>
  DEPENDS orbello
  COMMENT "Writing the man page orbello.6 from --help"
  VERBATIM)
add_custom_target(orbello_man ALL DEPENDS ${CMAKE_BINARY_DIR}/orbello.6)

configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/${ORB_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${ORB_APP_ID}.metainfo.xml @ONLY)

install(TARGETS orbello RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION share/orbello)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/${ORB_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/${ORB_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size ${ORB_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/icon_${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${ORB_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/orbello.6 DESTINATION share/man/man6)
