# libFuzzer targets (clang only): -DORB_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14.
# scripts/fuzz.sh configures and runs them. The engine libraries are instrumented for coverage and
# rebuilt with the sanitizers; a fuzz build is for fuzzing only.
option(ORB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(ORB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORB_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14); got ${CMAKE_CXX_COMPILER_ID}")
  endif()

  # clang-14 cannot emit -fsanitize=function's prologue data beside coverage counters in some
  # inline functions ("Cannot represent a difference across sections"); that check goes.
  set(ORB_FUZZ_SAN -fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=all -fno-omit-frame-pointer)
  foreach(lib orb_platform orb_game)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${ORB_FUZZ_SAN})
    # Anything else that links the instrumented libraries (the game, tests) still links.
    target_link_options(${lib} INTERFACE -fsanitize=address,undefined)
  endforeach()

  # The game's component types join the scene fuzzer; OFF fuzzes the engine alone (a game
  # mid-change that does not link must not stop the engine's fuzzing).
  set(ORB_FUZZ_GAME_DEFAULT OFF)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/game/GameTypes.h)
    set(ORB_FUZZ_GAME_DEFAULT ON)
  endif()
  option(ORB_FUZZ_GAME "Register the game's component types in the scene fuzzer" ${ORB_FUZZ_GAME_DEFAULT})
  set(ORB_FUZZ_SCENE_LIBS orb_platform)
  set(ORB_FUZZ_SCENE_DEFS "")
  if(ORB_FUZZ_GAME)
    set(ORB_FUZZ_SCENE_LIBS orb_game)
    set(ORB_FUZZ_SCENE_DEFS ORB_FUZZ_GAME_TYPES=1)
  endif()

  function(orb_add_fuzzer name src)
    add_executable(${name} ${CMAKE_SOURCE_DIR}/fuzz/${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${ORB_FUZZ_SAN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARGN})
  endfunction()

  orb_add_fuzzer(scene_loader_fuzz scene_loader_fuzz.cpp ${ORB_FUZZ_SCENE_LIBS})
  target_compile_definitions(scene_loader_fuzz PRIVATE ${ORB_FUZZ_SCENE_DEFS})
  orb_add_fuzzer(settings_fuzz settings_fuzz.cpp orb_platform)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/platform/script/Script.h)
    orb_add_fuzzer(script_parser_fuzz script_parser_fuzz.cpp orb_platform)
  endif()
endif()
