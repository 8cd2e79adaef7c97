# The posix-threads variant of MinGW-w64, for std::thread.
set(CMAKE_C_COMPILER ${VKT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VKT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VKT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VKT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages such as an installed vkt may live in any prefix the user names.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
