# Tests of the Windows builds run under wine, in a throw-away prefix of this build tree and
# one persistent wine server that CTest fixtures start before and stop after the tests.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VKT_WINE_LOADER /usr/lib/wine/wine)
else()
  set(VKT_WINE_LOADER /usr/lib/wine/wine64)
endif()
set(VKT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# LC_ALL pins the ANSI code page to 1252, so non-ASCII bytes compare the same everywhere.
set(VKT_WINE_ENV WINEPREFIX=${VKT_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
                 LC_ALL=C.UTF-8)
set(VKT_WINE_RUN ${CMAKE_COMMAND} -E env ${VKT_WINE_ENV} ${VKT_WINE_LOADER})
set(CMAKE_CROSSCOMPILING_EMULATOR ${VKT_WINE_RUN})

# Included by every test folder that runs Windows executables; the session's tests once.
get_property(defined GLOBAL PROPERTY VKT_WINE_SESSION_DEFINED)
if(NOT defined)
  set_property(GLOBAL PROPERTY VKT_WINE_SESSION_DEFINED TRUE)
  add_test(NAME wine_session_start
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-session start ${VKT_WINE_PREFIX} ${VKT_WINE_LOADER})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
  add_test(NAME wine_session_stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-session stop ${VKT_WINE_PREFIX})
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
endif()
