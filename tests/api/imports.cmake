# cmake -DLIBRARY=<libvkt.so> -DTOOL=<nm> -P imports.cmake
# Fails unless every symbol the library takes from another object is the C library's: with the
# C++ runtime inside, nothing binds it to a C++ runtime of the program's or of another library
# (libicu brings libstdc++.so.6 in when a catalog is read). Weak references may stay unresolved.
execute_process(COMMAND ${TOOL} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(foreign)
foreach(line IN LISTS lines)
  if(line MATCHES "^ *U (.+)$")
    set(symbol ${CMAKE_MATCH_1})
    if(NOT symbol MATCHES "@GLIBC_[0-9.]+$")
      list(APPEND foreign ${symbol})
    endif()
  endif()
endforeach()
if(foreign)
  list(JOIN foreign "\n  " shown)
  message(FATAL_ERROR "libvkt.so takes symbols from outside the C library:\n  ${shown}")
endif()
