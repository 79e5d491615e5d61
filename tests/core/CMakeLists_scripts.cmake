# The core script runs drive the shipped binary, so building them builds orbello too.
orb_add_test(script_runs_test ${CMAKE_CURRENT_LIST_DIR}/script_runs_test.cpp)
add_dependencies(script_runs_test orbello)
