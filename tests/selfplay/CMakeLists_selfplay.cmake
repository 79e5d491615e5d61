# Self-play: the in-process tests, and the batch of matches CI plays through the shipped binary. The
# batch is split by seed so that two cores share it; match k depends on its seed alone, so the four
# runs play exactly the matches of one run of 100 from seed 1.
orb_add_test(selfplay_test ${CMAKE_CURRENT_LIST_DIR}/selfplay_test.cpp)
add_dependencies(selfplay_test orbello)
foreach(first 1 26 51 76)
  add_test(NAME selfplay_matches_${first}
           COMMAND orbello selfplay --matches 25 --seed ${first} --data-dir ${CMAKE_BINARY_DIR}/selfplay_ci/${first})
  set_tests_properties(selfplay_matches_${first} PROPERTIES ENVIRONMENT "ORB_ASSETS=${ORB_ASSETS_DIR}" TIMEOUT 900)
endforeach()
