# The game's sounds are synthesised at build time by our own small synthesiser (tools/synth):
# one recipe per sound name, written as 16-bit mono WAV files into <build>/assets/sounds/.
# The output is deterministic (fixed seeds), so rebuilding never changes a file.

set(PQ_SOUNDS_DIR "${CMAKE_BINARY_DIR}/assets/sounds")

# Every sound the game plays, and the background music loop. pq-synth refuses a name it has
# no recipe for, so this list and the recipes cannot drift apart silently.
set(PQ_SOUND_NAMES
  CubePressError CubePress Ball Stone IceBreak Collectable Bomb ColorBomb Dynamite
  BoosterAward ReachedGoal MusicLoop)

file(GLOB pq_synth_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/synth/*.cpp)
list(FILTER pq_synth_srcs EXCLUDE REGEX "/tools/synth/main\\.cpp$")
add_library(pq_synth STATIC ${pq_synth_srcs})
target_include_directories(pq_synth PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(pq-synth ${CMAKE_SOURCE_DIR}/tools/synth/main.cpp)
target_link_libraries(pq-synth PRIVATE pq_synth)

set(pq_sound_files)
foreach(name IN LISTS PQ_SOUND_NAMES)
  list(APPEND pq_sound_files "${PQ_SOUNDS_DIR}/${name}.wav")
endforeach()

add_custom_command(
  OUTPUT ${pq_sound_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PQ_SOUNDS_DIR}"
  COMMAND pq-synth "${PQ_SOUNDS_DIR}" ${PQ_SOUND_NAMES}
  DEPENDS pq-synth
  COMMENT "Synthesising the game's sounds into ${PQ_SOUNDS_DIR}"
  VERBATIM)
add_custom_target(pq_sounds ALL DEPENDS ${pq_sound_files})

# The game finds its sounds here.
get_target_property(pq_game_type pq_game TYPE)
if(pq_game_type STREQUAL "INTERFACE_LIBRARY")
  target_compile_definitions(pq_game INTERFACE PQ_SOUNDS_DIR="${PQ_SOUNDS_DIR}")
else()
  target_compile_definitions(pq_game PUBLIC PQ_SOUNDS_DIR="${PQ_SOUNDS_DIR}")
endif()
if(TARGET pebblequest)
  add_dependencies(pebblequest pq_sounds)
endif()

# The unit tests render the recipes in-process. The test binary is defined after this file
# is read, so the link is made once the top-level list has been processed.
function(pq_link_synth_into_tests)
  if(TARGET pq_tests)
    target_link_libraries(pq_tests PRIVATE pq_synth)
    add_dependencies(pq_tests pq_sounds)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pq_link_synth_into_tests)
