# One physics step with many bodies resting on a board; build Release to measure.
add_executable(physics_bench ${CMAKE_CURRENT_LIST_DIR}/physics_bench.cpp)
target_link_libraries(physics_bench PRIVATE orb_platform benchmark::benchmark)
