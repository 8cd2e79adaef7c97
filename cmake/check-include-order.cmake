# Fails when a file under src/ includes a folder that does not stand below its own:
#   cmake -DSOURCE_DIR=<src> -P check-include-order.cmake
# The folders from the top down, one layer a line: a folder may include its own and those of
# any layer below it, never one beside it or above. "vkt" is the public header.
set(layers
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

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(SORT sources)
set(wrong "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" from "${source}")
  if(NOT DEFINED depth_of_${from})
    string(APPEND wrong "src/${source}: the folder ${from} is in no layer\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
    string(REGEX MATCH "^[^/]+/" to "${path}")
    string(REGEX REPLACE "/$" "" to "${to}")
    if(to STREQUAL "" OR NOT DEFINED depth_of_${to})
      string(APPEND wrong "src/${source}: includes \"${path}\", which is in no layer's folder\n")
    elseif(NOT to STREQUAL from AND NOT depth_of_${to} GREATER depth_of_${from})
      string(APPEND wrong "src/${source}: ${from} may not include \"${path}\" (${to} is not below it)\n")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "No sources under ${SOURCE_DIR}")
endif()
if(wrong)
  message(FATAL_ERROR "Includes against the layers' order:\n${wrong}")
endif()
message(STATUS "The includes of ${count} files follow the layers' order")
