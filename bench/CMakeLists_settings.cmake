# Stored-settings benchmark; it writes to a fresh folder under $TMPDIR (or /tmp), or
# $ORB_BENCH_DIR when set, so the disk being measured can be chosen.
add_executable(settings_bench ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
target_link_libraries(settings_bench PRIVATE orb_platform benchmark::benchmark)
