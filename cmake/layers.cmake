# The layers of cmake/layers.txt, kept apart by the build itself.
#
# Each layer library is compiled through a view of its own in the build tree,
# <views>/<layer>/: a real directory for each folder the layer may use, and in
# it a link to each file of that folder. The view is the library's only
# include root, and its sources are compiled from there too, so an include of
# a folder above fails whatever its spelling: by path from the root, in angle
# brackets, through a macro, by bare name, or "../installer/x.h" from the
# file's own directory (its directory is the view's real directory, whose
# parent holds only the allowed folders). The libraries export no include
# directory: what links them brings its own.
#
# The libraries' link graph is compared with the same table at the end of the
# configuration, and a link against the order stops it.
#
# Included by the top-level CMakeLists.txt; run as a script, it checks a
# recorded link graph:
#   cmake -DVORN_LINK_GRAPH=FILE -P cmake/layers.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

set(VORN_LAYER_TABLE "${CMAKE_CURRENT_LIST_DIR}/layers.txt")

# vorn_layer_uses(LAYER OUT): the folders LAYER may use, itself first.
function(vorn_layer_uses layer out)
  file(STRINGS "${VORN_LAYER_TABLE}" lines REGEX "^[a-z_]+:")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([a-z_]+):(.*)$" AND CMAKE_MATCH_1 STREQUAL layer)
      string(STRIP "${CMAKE_MATCH_2}" below)
      string(REGEX REPLACE "[ \t]+" ";" below "${below}")
      set(${out} ${layer} ${below} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${layer}/ is not a layer of ${VORN_LAYER_TABLE}")
endfunction()

# vorn_layer_check_links(GRAPH): refuses a link against the layer order. Each
# line of GRAPH is "LIBRARY LAYER LINKED LINKED_LAYER".
function(vorn_layer_check_links graph)
  file(STRINGS "${graph}" lines)
  set(bad FALSE)
  set(count 0)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields length)
    if(NOT length EQUAL 4)
      message("FAIL: not a line of a link graph: \"${line}\"")
      set(bad TRUE)
      continue()
    endif()
    list(GET fields 0 library)
    list(GET fields 1 layer)
    list(GET fields 2 linked)
    list(GET fields 3 linked_layer)
    vorn_layer_uses(${layer} uses)
    if(NOT linked_layer IN_LIST uses)
      string(REPLACE ";" " " uses "${uses}")
      message("FAIL: ${library} (${layer}/) links ${linked} (${linked_layer}/): ${layer} may use only ${uses}")
      set(bad TRUE)
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message("FAIL: ${graph} holds no link: the check proves nothing")
    set(bad TRUE)
  endif()
  if(bad)
    message(FATAL_ERROR "the link graph does not keep to the layer order of ${VORN_LAYER_TABLE}")
  endif()
  message(STATUS "every link of ${count} points down a layer (${graph})")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT VORN_LINK_GRAPH)
    message(FATAL_ERROR "usage: cmake -DVORN_LINK_GRAPH=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  vorn_layer_check_links("${VORN_LINK_GRAPH}")
  return()
endif()

set(VORN_LAYER_VIEWS "${CMAKE_BINARY_DIR}/layers")

# vorn_layer_view(ROOT VIEWS LAYER OUT): makes VIEWS/LAYER from the folders
# of the tree ROOT (once per configuration) and gives its path.
function(vorn_layer_view root views layer out)
  set(view "${views}/${layer}")
  get_property(made GLOBAL PROPERTY VORN_LAYER_VIEWS_MADE)
  if(NOT view IN_LIST made)
    file(REMOVE_RECURSE "${view}")
    file(MAKE_DIRECTORY "${view}")
    vorn_layer_uses(${layer} folders)
    foreach(folder IN LISTS folders)
      # A file added later to the folder makes the build configure again.
      file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${root}/${folder}"
           "${root}/${folder}/*")
      foreach(name IN LISTS files)
        get_filename_component(directory "${view}/${folder}/${name}" DIRECTORY)
        file(MAKE_DIRECTORY "${directory}")
        file(CREATE_LINK "${root}/${folder}/${name}" "${view}/${folder}/${name}" SYMBOLIC)
      endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VORN_LAYER_VIEWS_MADE "${view}")
  endif()
  set(${out} "${view}" PARENT_SCOPE)
endfunction()

# vorn_layer_paths(OUT_SOURCES OUT_VIEW [ROOT dir] [VIEWS dir] ITEM...): the
# ITEMs with each source of ROOT (a path relative to it, all in one layer's
# folder) replaced by its link in that layer's view; keywords and absolute
# paths (sources the build generates) stay as they are. ROOT is the source
# tree and VIEWS ${VORN_LAYER_VIEWS} unless given.
function(vorn_layer_paths out_sources out_view)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ROOT;VIEWS" "")
  if(NOT arg_ROOT)
    set(arg_ROOT "${CMAKE_SOURCE_DIR}")
  endif()
  if(NOT arg_VIEWS)
    set(arg_VIEWS "${VORN_LAYER_VIEWS}")
  endif()
  set(keywords STATIC SHARED OBJECT MODULE EXCLUDE_FROM_ALL WIN32)
  set(layer "")
  foreach(item IN LISTS arg_UNPARSED_ARGUMENTS)
    if(item IN_LIST keywords OR IS_ABSOLUTE "${item}" OR item MATCHES "^\\$<")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" folder "${item}")
    if(layer AND NOT folder STREQUAL layer)
      message(FATAL_ERROR "${item}: the sources of one target come from one layer's folder (${layer}/ here)")
    endif()
    set(layer "${folder}")
  endforeach()
  if(NOT layer)
    message(FATAL_ERROR "no source of a layer among: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  vorn_layer_view("${arg_ROOT}" "${arg_VIEWS}" ${layer} view)
  set(sources)
  foreach(item IN LISTS arg_UNPARSED_ARGUMENTS)
    if(item IN_LIST keywords OR IS_ABSOLUTE "${item}" OR item MATCHES "^\\$<")
      list(APPEND sources "${item}")
    else()
      list(APPEND sources "${view}/${item}")
    endif()
  endforeach()
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_view} "${view}" PARENT_SCOPE)
endfunction()

# vorn_layer_library(NAME [ROOT dir] [VIEWS dir] add_library arguments...):
# a library compiled through its layer's view, which is its only include
# root; the target property VORN_LAYER names the layer.
function(vorn_layer_library name)
  vorn_layer_paths(sources view ${ARGN})
  add_library(${name} ${sources})
  target_include_directories(${name} PRIVATE "${view}")
  get_filename_component(layer "${view}" NAME)
  set_target_properties(${name} PROPERTIES VORN_LAYER ${layer})
endfunction()

# vorn_layer_record_links(GRAPH TARGET...): writes the link graph of the
# layer libraries TARGET... to GRAPH: for each, the layer libraries it links,
# directly or through libraries outside the layers (zlib, the system's).
function(vorn_layer_record_links graph)
  set(text "")
  foreach(library IN LISTS ARGN)
    get_target_property(layer ${library} VORN_LAYER)
    set(seen)
    set(queue ${library})
    while(queue)
      list(POP_FRONT queue current)
      get_target_property(direct ${current} LINK_LIBRARIES)
      get_target_property(exported ${current} INTERFACE_LINK_LIBRARIES)
      foreach(item IN LISTS direct exported)
        if(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
          set(item "${CMAKE_MATCH_1}")
        endif()
        if(NOT TARGET "${item}" OR item IN_LIST seen)
          continue()
        endif()
        list(APPEND seen "${item}")
        get_target_property(linked_layer ${item} VORN_LAYER)
        if(linked_layer)
          string(APPEND text "${library} ${layer} ${item} ${linked_layer}\n")
        else()
          list(APPEND queue "${item}")
        endif()
      endforeach()
    endwhile()
  endforeach()
  file(WRITE "${graph}" "${text}")
endfunction()
