# The game's folders as libraries that point one way (docs/architecture.md draws the picture).
#
# Every library sees its own folder through an include directory of its own,
# <build>/include/<library>/, which holds nothing but a link to that folder: "core/GameRoot.h"
# is found there as <build>/include/pq_core/core/GameRoot.h. A library sees another folder only
# by linking that folder's library, so an include against the direction does not build. The
# repository root is never an include path of a game library: with it, every folder would be
# visible to every other.

# Exposes <folder> of the source tree to <target> as "<folder>/...". EXCEPT names entries of the
# folder left out (the sub-folders that are libraries of their own, a header that belongs to
# another library); ONLY exposes just the entries named. Without either the folder is one link;
# with them it is a directory of one link per entry, refreshed when entries come or go.
function(pq_expose target folder)
  cmake_parse_arguments(ARG "" "" "EXCEPT;ONLY" ${ARGN})
  set(base "${CMAKE_BINARY_DIR}/include/${target}")
  set(link "${base}/${folder}")
  set(source "${CMAKE_SOURCE_DIR}/${folder}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")

  if(NOT ARG_EXCEPT AND NOT ARG_ONLY)
    file(CREATE_LINK "${source}" "${link}" SYMBOLIC)
  else()
    if(ARG_ONLY)
      set(entries ${ARG_ONLY})
    else()
      file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${source}" "${source}/*")
      list(REMOVE_ITEM entries ${ARG_EXCEPT})
    endif()
    if(IS_SYMLINK "${link}")
      file(REMOVE "${link}")  # it was one link before; only the link goes
    endif()
    file(MAKE_DIRECTORY "${link}")
    # Links whose entry is gone or now left out. Only links are ever removed here: removing a
    # directory would follow a link into the source tree.
    file(GLOB present LIST_DIRECTORIES true RELATIVE "${link}" "${link}/*")
    foreach(entry IN LISTS present)
      if(NOT entry IN_LIST entries AND IS_SYMLINK "${link}/${entry}")
        file(REMOVE "${link}/${entry}")
      endif()
    endforeach()
    foreach(entry IN LISTS entries)
      file(CREATE_LINK "${source}/${entry}" "${link}/${entry}" SYMBOLIC)
    endforeach()
  endif()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${base}")
  elseif(type MATCHES "LIBRARY$")
    target_include_directories(${target} PUBLIC "${base}")
  else()
    target_include_directories(${target} PRIVATE "${base}")
  endif()
endfunction()

# One static library of the .cpp files under FOLDER (picked up by glob, so a new file needs no
# edit here), but those under EXCEPT entries and those whose path in the folder matches the
# EXCLUDE regex. PUBLIC names the
# libraries its headers include, PRIVATE those only its .cpp files include.
function(pq_library name)
  cmake_parse_arguments(ARG "" "FOLDER;EXCLUDE" "EXCEPT;PUBLIC;PRIVATE" ${ARGN})
  set(folder "${CMAKE_SOURCE_DIR}/${ARG_FOLDER}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE "${folder}" "${folder}/*.cpp")
  foreach(entry IN LISTS ARG_EXCEPT)
    list(FILTER srcs EXCLUDE REGEX "^${entry}/")
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(TRANSFORM srcs PREPEND "${folder}/")
  add_library(${name} STATIC ${srcs})
  set_target_properties(${name} PROPERTIES PQ_FOLDER "${ARG_FOLDER}" PQ_EXCEPT "${ARG_EXCEPT}")
  if(ARG_EXCEPT)
    pq_expose(${name} ${ARG_FOLDER} EXCEPT ${ARG_EXCEPT})
  else()
    pq_expose(${name} ${ARG_FOLDER})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# CTest checks that the include directories hold the direction: each case compiles a file that
# includes one header with exactly the include directories of one library, its own and those
# its links give it. "sees" must compile; "blind" must stop because the header is not found,
# so widening an include path turns it red (and any other failure does not pass for a
# refusal).
function(pq_layer_checks)
  set(cases ${ARGN})
  set(dir "${CMAKE_BINARY_DIR}/layer-checks")
  file(MAKE_DIRECTORY "${dir}")
  while(cases)
    list(POP_FRONT cases target verdict header)
    string(MAKE_C_IDENTIFIER "${target}_${verdict}_${header}" id)
    set(probe "${dir}/${id}.cpp")
    file(WRITE "${probe}" "#include \"${header}\"\n")
    set(test "layers.${target}.${verdict}.${header}")
    add_test(NAME "${test}"
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
              "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" "${probe}"
      COMMAND_EXPAND_LISTS)
    if(verdict STREQUAL "blind")
      # GCC's words, then Clang's.
      set_tests_properties("${test}" PROPERTIES
        PASS_REGULAR_EXPRESSION "${header}: No such file or directory;'${header}' file not found")
    elseif(NOT verdict STREQUAL "sees")
      message(FATAL_ERROR "layer check ${target} ${header}: the verdict is \"sees\" or \"blind\", not \"${verdict}\"")
    endif()
  endwhile()
endfunction()

# One CTest case per library, layers.<library>.headers: every header of the library's folder
# in one file, compiled with the library's include directories. A header that includes
# against the direction would otherwise build as long as only higher libraries include it.
function(pq_header_checks)
  set(dir "${CMAKE_BINARY_DIR}/layer-checks")
  file(MAKE_DIRECTORY "${dir}")
  foreach(target IN LISTS ARGN)
    get_target_property(folder ${target} PQ_FOLDER)
    get_target_property(except ${target} PQ_EXCEPT)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/${folder}"
         "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    foreach(entry IN LISTS except)
      list(FILTER headers EXCLUDE REGEX "^${entry}(/|$)")
    endforeach()
    set(text "")
    foreach(header IN LISTS headers)
      string(APPEND text "#include \"${folder}/${header}\"\n")
    endforeach()
    set(probe "${dir}/${target}_headers.cpp")
    file(WRITE "${probe}" "${text}")
    add_test(NAME "layers.${target}.headers"
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
              "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" "${probe}"
      COMMAND_EXPAND_LISTS)
  endforeach()
endfunction()
