# Run by vkt_add_diagnostic at build time:
#   cmake -DKIND=catalog|messages -DSOURCE= -DSHOWN= -DOUTPUT= -DDTD= -DVKT_CHECK= -DVKT_MSG=
#         -P vktLintFile.cmake
# catalog: copies SOURCE to OUTPUT with the DTD beside it; messages: writes OUTPUT from SOURCE
# with vkt-msg. Then vkt-check lints OUTPUT; its findings name SHOWN, the file the author
# edits (the lines are the same). On an error OUTPUT is removed, so the next build tries again.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
if(KIND STREQUAL "catalog")
  file(COPY_FILE ${DTD} ${folder}/vkt-catalog.dtd ONLY_IF_DIFFERENT)
  file(COPY_FILE ${SOURCE} ${OUTPUT})
  set(check catalog)
else()
  execute_process(COMMAND ${VKT_MSG} ${SOURCE} ${OUTPUT} RESULT_VARIABLE status ERROR_VARIABLE findings)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(NOTICE "${findings}")
    message(FATAL_ERROR "vkt-msg refused ${SHOWN}")
  endif()
  set(check messages)
endif()
execute_process(COMMAND ${VKT_CHECK} ${check} ${OUTPUT} RESULT_VARIABLE status OUTPUT_QUIET
                ERROR_VARIABLE findings)
string(REPLACE "${OUTPUT}" "${SHOWN}" findings "${findings}")
# The findings as vkt-check words them, one FILE:LINE: line each, for editors to jump to.
if(findings)
  message(NOTICE "${findings}")
endif()
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "vkt-check found errors in ${SHOWN}")
endif()
