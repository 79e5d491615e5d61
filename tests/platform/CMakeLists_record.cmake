# Record/replay and smoke tests run the shipped binary, so building them builds orbello too.
orb_add_test(record_replay_test ${CMAKE_CURRENT_LIST_DIR}/record_replay_test.cpp)
add_dependencies(record_replay_test orbello)
orb_add_test(smoke_test ${CMAKE_CURRENT_LIST_DIR}/smoke_test.cpp)
add_dependencies(smoke_test orbello)
