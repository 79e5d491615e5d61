# Benchmarks of the game on its shipped scene; build Release to measure (bench/README.md has the
# figures and the commands). Each also runs once, briefly, as a ctest smoke test, so none can rot; the
# smoke runs check that a benchmark still runs to its end and assert nothing about time.
set(ORB_BENCH_ENV "ORB_ASSETS=${ORB_ASSETS_DIR}" "SDL_AUDIODRIVER=dummy")

add_executable(attraction_bench ${CMAKE_CURRENT_LIST_DIR}/attraction_bench.cpp)
target_link_libraries(attraction_bench PRIVATE orb_game benchmark::benchmark)

# Timed command-line runs: a whole level, match or start-up is the figure.
foreach(b frame_bench match_bench startup_bench soak_bench)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${b}.cpp)
    add_executable(${b} ${CMAKE_CURRENT_LIST_DIR}/${b}.cpp)
    target_link_libraries(${b} PRIVATE orb_app)
  endif()
endforeach()

enable_testing()
# The smoke runs leave out the 1000-magnet plain scan: minutes under the sanitizers, and no new code path.
set(ORB_SMOKE_attraction_bench "--benchmark_filter=magnets:(10|50|200)/")
foreach(b attraction_bench physics_bench settings_bench)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${b}.cpp)
    add_test(NAME bench_smoke_${b} COMMAND ${b} --benchmark_min_time=0.001 ${ORB_SMOKE_${b}})
    set_tests_properties(bench_smoke_${b} PROPERTIES LABELS bench ENVIRONMENT "${ORB_BENCH_ENV}" TIMEOUT 900)
  endif()
endforeach()
foreach(b frame_bench match_bench startup_bench soak_bench)
  if(TARGET ${b})
    add_test(NAME bench_smoke_${b} COMMAND ${b} --smoke)
    set_tests_properties(bench_smoke_${b} PROPERTIES LABELS bench ENVIRONMENT "${ORB_BENCH_ENV}" TIMEOUT 900)
  endif()
endforeach()
