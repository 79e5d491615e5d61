# The batch of matches CI plays through the shipped binary, split by seed so that four cores share
# it; match k depends on its seed alone, so the four runs play exactly the matches of one run of 100
# from seed 1.
foreach(first 1 26 51 76)
  add_test(NAME selfplay_matches_${first}
           COMMAND orbello selfplay --matches 25 --seed ${first} --data-dir ${CMAKE_BINARY_DIR}/selfplay_ci/${first})
  set_tests_properties(selfplay_matches_${first} PROPERTIES ENVIRONMENT "ORB_ASSETS=${ORB_ASSETS_DIR}" TIMEOUT 900)
endforeach()
