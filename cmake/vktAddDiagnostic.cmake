# vkt_add_diagnostic(TARGET <name> SOURCES <file>... CATALOG <catalog.xml> MESSAGES <source.txt>)
#
# Builds the diagnostic test executable <name> linked with vkt::vkt, and puts beside it what the
# library looks for there: <name>.catalog.xml (a copy of CATALOG), the DTD vkt-catalog.dtd it
# names, and <name>.msg, which vkt-msg writes at build time from the UTF-8 MESSAGES source.
# vkt-check lints both as part of the build: a fault fails it, reported as SOURCE:LINE of the
# file you wrote. A CATALOG ending in .in is first configured with @VAR@ substitutions
# (@CMAKE_EXECUTABLE_SUFFIX@ in FileName, @vkt_VERSION@ in Version). On Windows the
# runtime DLLs, vkt.dll among them, are copied beside the program too.
function(vkt_add_diagnostic)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;CATALOG;MESSAGES" "SOURCES")
  foreach(keyword TARGET SOURCES CATALOG MESSAGES)
    if(NOT arg_${keyword})
      message(FATAL_ERROR "vkt_add_diagnostic: ${keyword} is required")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vkt_add_diagnostic: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(tool vkt-msg vkt-check)
    if(NOT TARGET vkt::${tool})
      message(FATAL_ERROR "vkt_add_diagnostic: ${vkt_TOOLS_MISSING}")
    endif()
  endforeach()

  set(name ${arg_TARGET})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE vkt::vkt)
  # Every function bound at load: a library older than the functions the program calls is
  # refused before main, also the first release, whose symbols carry no version to check.
  if(NOT WIN32)
    target_link_options(${name} PRIVATE -Wl,-z,now)
  endif()

  # The folder the program lands in, known now: the files beside it are outputs of their own.
  get_target_property(folder ${name} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    string(APPEND folder /$<CONFIG>)
  endif()
  get_target_property(base ${name} OUTPUT_NAME)
  if(NOT base)
    set(base ${name})
  endif()

  get_filename_component(catalog ${arg_CATALOG} ABSOLUTE)
  if(catalog MATCHES "\\.in$")
    get_filename_component(configured ${catalog} NAME)
    string(REGEX REPLACE "\\.in$" "" configured "${CMAKE_CURRENT_BINARY_DIR}/${name}.configured/${configured}")
    configure_file(${catalog} ${configured} @ONLY)
    set(catalog_source ${catalog})
    set(catalog ${configured})
  else()
    set(catalog_source ${catalog})
  endif()
  get_filename_component(messages ${arg_MESSAGES} ABSOLUTE)

  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vktLintFile.cmake)
  set(lint ${CMAKE_COMMAND} -DVKT_CHECK=$<TARGET_FILE:vkt::vkt-check> -DVKT_MSG=$<TARGET_FILE:vkt::vkt-msg>
           -DDTD=${vkt_CATALOG_DTD})
  set(catalog_out ${folder}/${base}.catalog.xml)
  add_custom_command(OUTPUT ${catalog_out}
                     COMMAND ${lint} -DKIND=catalog -DSOURCE=${catalog} -DSHOWN=${catalog_source}
                             -DOUTPUT=${catalog_out} -P ${script}
                     DEPENDS ${catalog} ${vkt_CATALOG_DTD} ${script} $<TARGET_FILE:vkt::vkt-check>
                     COMMENT "Checking ${base}.catalog.xml with vkt-check, with vkt-catalog.dtd beside it"
                     VERBATIM)
  set(messages_out ${folder}/${base}.msg)
  add_custom_command(OUTPUT ${messages_out}
                     COMMAND ${lint} -DKIND=messages -DSOURCE=${messages} -DSHOWN=${messages}
                             -DOUTPUT=${messages_out} -P ${script}
                     DEPENDS ${messages} ${script} $<TARGET_FILE:vkt::vkt-msg>
                             $<TARGET_FILE:vkt::vkt-check>
                     COMMENT "Writing ${base}.msg with vkt-msg and checking it with vkt-check"
                     VERBATIM)
  add_custom_target(${name}_vkt_files ALL DEPENDS ${catalog_out} ${messages_out})
  add_dependencies(${name} ${name}_vkt_files)

  if(WIN32)
    # Windows finds vkt.dll beside the executable.
    add_custom_command(TARGET ${name} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${name}>
                               $<TARGET_FILE_DIR:${name}>
                       COMMAND_EXPAND_LISTS)
  endif()
endfunction()
