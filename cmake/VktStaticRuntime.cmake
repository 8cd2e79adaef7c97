# On Windows a target carries the MinGW runtime inside (libstdc++, libgcc, winpthread), so that
# vkt.dll and every executable need no MinGW DLL beside them. -static-libgcc -static-libstdc++
# is not enough with the posix-threads MinGW: libwinpthread-1.dll stays an import, and without
# it the program does not start. The C runtime stays msvcrt.dll, so exit() called inside the
# library runs the executable's own exit handlers. Elsewhere it does nothing.
function(vkt_link_runtime_statically target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
