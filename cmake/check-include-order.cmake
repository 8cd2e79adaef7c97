# Fails when a file under src/ or tools/ includes a folder that does not stand below its own:
#   cmake -DSOURCE_DIR=<project root> -P check-include-order.cmake
# The folders from the top down, one layer a line: a folder may include its own and those of
# any layer below it, never one beside it or above. The library's folders are named from src/
# ("platform/..."), the tools' from the root ("tools/platform/..."), as their includes name
# them. "vkt" is the public header.
set(layers
  "tools/run tools/check tools/msg"
  "tools/common"
  "tools/platform"
  "tools/text"
  "api"
  "arguments"
  "cmdline"
  "output"
  "localization"
  "catalog tracelog"
  "protocol errors platform"
  "text")

set(depth 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(depth_of_${folder} ${depth})
  endforeach()
  math(EXPR depth "${depth} + 1")
endforeach()
set(depth_of_vkt ${depth})

# The folder an include or a file's path stands in: "tools/<folder>" for the tools, the first
# part for the rest.
function(folder_of path out)
  string(REGEX MATCH "^tools/[^/]+/" folder "${path}")
  if(folder STREQUAL "")
    string(REGEX MATCH "^[^/]+/" folder "${path}")
  endif()
  string(REGEX REPLACE "/$" "" folder "${folder}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(sources "")
foreach(tree IN ITEMS src tools)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}/${tree} ${SOURCE_DIR}/${tree}/*.h ${SOURCE_DIR}/${tree}/*.cpp)
  if(found STREQUAL "")
    message(FATAL_ERROR "No sources under ${SOURCE_DIR}/${tree}")
  endif()
  # The library's files as their folder under src/ names them, the tools' from the root.
  if(tree STREQUAL "tools")
    list(TRANSFORM found PREPEND "tools/")
  endif()
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
set(wrong "")
foreach(source IN LISTS sources)
  folder_of("${source}" from)
  if(source MATCHES "^tools/")
    set(file "${source}")
  else()
    set(file "src/${source}")
  endif()
  if(from STREQUAL "" OR NOT DEFINED depth_of_${from})
    string(APPEND wrong "${file}: the folder ${from} is in no layer\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
    folder_of("${path}" to)
    if(to STREQUAL "" OR NOT DEFINED depth_of_${to})
      string(APPEND wrong "${file}: includes \"${path}\", which is in no layer's folder\n")
    elseif(NOT to STREQUAL from AND NOT depth_of_${to} GREATER depth_of_${from})
      string(APPEND wrong "${file}: ${from} may not include \"${path}\" (${to} is not below it)\n")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(wrong)
  message(FATAL_ERROR "Includes against the layers' order:\n${wrong}")
endif()
message(STATUS "The includes of ${count} files follow the layers' order")
