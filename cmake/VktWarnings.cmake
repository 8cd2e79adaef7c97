# Warnings are errors in our own code when vkt-sdk is the project being built. A project that
# adds it with add_subdirectory or FetchContent sees the warnings without failing on them, so
# that a newer compiler's new warning cannot stop someone else's build.
option(VKT_WERROR "Treat warnings in vkt-sdk's own code as errors" ${PROJECT_IS_TOP_LEVEL})

# Third-party code (GoogleTest) keeps its own flags.
function(vkt_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(VKT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
