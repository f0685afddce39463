# The game's sounds are synthesised at build time by our own small synthesiser (tools/synth):
# one recipe per sound name, written as 16-bit mono WAV files into <build>/assets/sounds/.
# The output is deterministic (fixed seeds), so rebuilding never changes a file.

set(PQ_SOUNDS_DIR "${CMAKE_BINARY_DIR}/assets/sounds")

# Every sound the game plays, and the background music loop. pq-synth refuses a name it has
# no recipe for, so this list and the recipes cannot drift apart silently.
set(PQ_SOUND_NAMES
  CubePressError CubePress Ball Stone IceBreak Collectable Bomb ColorBomb Dynamite
  BoosterAward ReachedGoal ButtonClick LevelWon LevelLost Reward MusicLoop)

pq_library(pq_synth FOLDER tools/synth EXCLUDE "^main\\.cpp$")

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

# The game finds its sounds here; the tests render the recipes in-process and compare.
target_compile_definitions(pq_scenes PUBLIC PQ_SOUNDS_DIR="${PQ_SOUNDS_DIR}")
add_dependencies(pebblequest pq_sounds)
