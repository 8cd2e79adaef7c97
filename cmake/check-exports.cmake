# cmake -DLIBRARY=<file> -DFORMAT=elf|pe -DTOOL=<nm or objdump> -P check-exports.cmake
# Fails unless the library exports exactly these entry points: for a shared object each in its
# version node, for a DLL with its ordinal (and no MinGW runtime DLL among its imports). The
# seven first, in alphabetical order; those added since follow, each release's in a node of
# its own, so that a program using them fails at load against an older library.
set(entry_points
  "1 VKT_EndTest VKT_1.0"
  "2 VKT_HandleCommandLineOptions VKT_1.0"
  "3 VKT_LogError VKT_1.0"
  "4 VKT_LogResult VKT_1.0"
  "5 VKT_LogString VKT_1.0"
  "6 VKT_LogStringDebug VKT_1.0"
  "7 VKT_UpdatePercentage VKT_1.0"
  "9 VKT_GetBooleanArgument VKT_1.1"
  "10 VKT_GetIntegerArgument VKT_1.1"
  "11 VKT_GetNumberArgument VKT_1.1"
  "12 VKT_GetTextArgument VKT_1.1"
  "13 VKT_GetUnsignedArgument VKT_1.1")

set(expected)
foreach(entry IN LISTS entry_points)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 ordinal)
  list(GET fields 1 name)
  list(GET fields 2 node)
  if(FORMAT STREQUAL "elf")
    list(APPEND expected "${name}@@${node}")
  else()
    list(APPEND expected "${name}@${ordinal}")
  endif()
endforeach()
list(SORT expected)

if(FORMAT STREQUAL "elf")
  execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" entries "${listing}")
  set(exported)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" symbol "${entry}")
    # The version nodes the script defines are absolute symbols, not functions.
    if(NOT entry MATCHES " A ")
      list(APPEND exported ${symbol})
    endif()
  endforeach()
  list(SORT exported)
else()
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
  endif()
  if(NOT listing MATCHES "Ordinal Base[ \t]+1\n")
    message(FATAL_ERROR "ordinal base is not 1")
  endif()
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" table "${listing}")
  string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
  set(exported)
  # A row's index is the ordinal less the base.
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\[ *([0-9]+)\\] (.+)$" "\\1;\\2" fields "${row}")
    list(GET fields 0 index)
    list(GET fields 1 symbol)
    math(EXPR ordinal "${index} + 1")
    list(APPEND exported "${symbol}@${ordinal}")
  endforeach()
  list(SORT exported)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${listing}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|advapi32|msvcrt|ole32|oleaut32|user32)\\.dll$")
      message(FATAL_ERROR "unexpected import ${dll}: the DLL must not need a runtime DLL beside it")
    endif()
  endforeach()
endif()

if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY} are\n  ${exported}\nexpected\n  ${expected}")
endif()
message(STATUS "exports of ${LIBRARY}: ${exported}")
