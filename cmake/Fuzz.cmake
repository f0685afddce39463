# The fuzzing build (preset fuzz, clang): one libFuzzer program per file of fuzz/, named
# fuzz_<stem> without the "Fuzz" ending (fuzz/EnvelopeFuzz.cpp gives fuzz_envelope). Every
# object of this build carries the fuzzer's coverage hooks and the address and undefined
# behaviour checks; only the fuzz programs link libFuzzer's main. A program links just the
# sources of the code it reads (named below), not the game's libraries, so that the build stays
# a few minutes on two cores. ./pebble fuzz runs them (docs/fuzzing.md).

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# The sources each target reads, beyond its own file.
set(pq_fuzz_envelope_sources server/Envelope.cpp)
set(pq_fuzz_envelope_folders server)
set(pq_fuzz_envelope_libs OpenSSL::Crypto)

set(pq_fuzz_form_body_sources server/http/FormBody.cpp)
set(pq_fuzz_form_body_folders server)

set(pq_fuzz_http_request_sources server/http/HttpServer.cpp server/http/Metrics.cpp)
set(pq_fuzz_http_request_folders server protocol)
set(pq_fuzz_http_request_libs nlohmann_json::nlohmann_json Boost::headers Threads::Threads)

set(pq_fuzz_link_parse_sources links/KoraRouter.cpp)
set(pq_fuzz_link_parse_folders links)
set(pq_fuzz_link_parse_libs nlohmann_json::nlohmann_json)

set(pq_fuzz_level_file_sources
  match3/Level.cpp match3/LevelTile.cpp match3/Goal.cpp match3/JsonFields.cpp match3/JsonSerializer.cpp
  match3/TileTypes.cpp)
set(pq_fuzz_level_file_folders match3 framework engine)
set(pq_fuzz_level_file_libs nlohmann_json::nlohmann_json)

set(pq_fuzz_server_reply_sources core/ReplyReader.cpp core/ServerReply.cpp framework/JsonManager.cpp
  protocol/Endpoints.cpp)
set(pq_fuzz_server_reply_folders core framework protocol engine)
set(pq_fuzz_server_reply_libs nlohmann_json::nlohmann_json)

set(pq_fuzz_vast_reader_sources ads/house/VastReader.cpp)
set(pq_fuzz_vast_reader_folders ads)
set(pq_fuzz_vast_reader_libs PkgConfig::TINYXML2)

set(pq_fuzz_targets)
file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*Fuzz.cpp)
foreach(src IN LISTS fuzz_srcs)
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "Fuzz$" "" stem ${stem})
  # EnvelopeFuzz -> envelope, FormBodyFuzz -> form_body
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" name ${stem})
  string(TOLOWER ${name} name)
  if(NOT DEFINED pq_fuzz_${name}_sources)
    message(FATAL_ERROR "fuzz/${stem}Fuzz.cpp: name its sources in cmake/Fuzz.cmake")
  endif()
  set(target fuzz_${name})
  list(TRANSFORM pq_fuzz_${name}_sources PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  add_executable(${target} ${src} ${sources})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  foreach(folder IN LISTS pq_fuzz_${name}_folders ITEMS fuzz)
    pq_expose(${target} ${folder})
  endforeach()
  target_link_libraries(${target} PRIVATE ${pq_fuzz_${name}_libs})
  list(APPEND pq_fuzz_targets ${target})
endforeach()
add_custom_target(pq_fuzz DEPENDS ${pq_fuzz_targets})
