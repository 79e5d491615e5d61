# Scripted-run tests drive the shipped binary, so building them builds orbello too.
orb_add_test(script_test ${CMAKE_CURRENT_LIST_DIR}/script_test.cpp)
add_dependencies(script_test orbello)
