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

# The shared library carries the C++ runtime inside on every platform, so that a C test loads
# no libstdc++ or libgcc_s (and libm through them) and pays for neither's relocation. Only the
# C interface is exported (vkt.map, vkt.def), so the copy's symbols are all local: a C++ test
# keeps its own runtime beside it, and none of our exceptions or objects crosses to it.
# Sanitizer builds keep the shared runtime: their run-time libraries intercept some of its
# entry points (ASan __cxa_throw, to clean up the stack an exception leaves; TSan the guards of
# local statics, to see their synchronisation), which calls within a local copy never reach.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(vkt_static_cxx_runtime_default OFF)
else()
  set(vkt_static_cxx_runtime_default ON)
endif()
option(VKT_STATIC_CXX_RUNTIME "Link libstdc++ and libgcc into libvkt.so" ${vkt_static_cxx_runtime_default})

function(vkt_link_runtime_into_library target)
  if(WIN32)
    vkt_link_runtime_statically(${target})
  elseif(VKT_STATIC_CXX_RUNTIME)
    # The runtime's archive members come whole; what the library never reaches is left out
    # (libstdc++ is built with a section per function).
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()
