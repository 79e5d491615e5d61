# The shipped scene files are kept in the layout format_scenes writes, so whoever edits them (by hand
# or by tool) leaves a diff of their change alone.
file(GLOB ORB_SHIPPED_SCENES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/scenes/*.json)
add_test(NAME ShippedScenesAreInTheCanonicalLayout COMMAND format_scenes --check ${ORB_SHIPPED_SCENES})
