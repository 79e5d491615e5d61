# Stored-settings tests. orb_platform must itself link SQLite::SQLite3 (Settings.cpp uses it);
# the test links it too because its fixtures build foreign and locked databases directly.
if(NOT TARGET SQLite::SQLite3)
  find_package(SQLite3 REQUIRED)
endif()
orb_add_test(settings_test ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp)
target_link_libraries(settings_test PRIVATE SQLite::SQLite3)
