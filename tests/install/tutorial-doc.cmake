# docs/tutorial.md shows its files and commands from examples/tutorial; these keep the two in
# step. A block after "<!-- file: PATH -->" is a run of whole lines of PATH; the blocks after
# "<!-- run: TAG -->" are what a package test runs, in order, with bash.
cmake_minimum_required(VERSION 3.25)

# Calls COMMAND(path-or-tag block) for each block marked KIND ("file" or "run").
function(tutorial_blocks kind command)
  file(READ ${SOURCE_DIR}/docs/tutorial.md rest)
  set(marker "<!-- ${kind}: ")
  while(TRUE)
    string(FIND "${rest}" "${marker}" at)
    if(at EQUAL -1)
      break()
    endif()
    string(LENGTH "${marker}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" " -->\n```" end)
    string(SUBSTRING "${rest}" 0 ${end} name)
    # The block starts after its fence's line and ends before the closing fence.
    math(EXPR end "${end} + 5")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    string(FIND "${rest}" "\n" line_end)
    math(EXPR line_end "${line_end} + 1")
    string(SUBSTRING "${rest}" ${line_end} -1 rest)
    string(FIND "${rest}" "\n```" close)
    math(EXPR close "${close} + 1")
    string(SUBSTRING "${rest}" 0 ${close} block)
    string(SUBSTRING "${rest}" ${close} -1 rest)
    cmake_language(CALL ${command} "${name}" "${block}")
  endwhile()
endfunction()

function(_tutorial_check_file path block)
  file(READ ${SOURCE_DIR}/${path} text)
  string(FIND "\n${text}" "\n${block}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "docs/tutorial.md shows lines that ${path} does not hold:\n${block}")
  endif()
  set_property(GLOBAL APPEND PROPERTY TUTORIAL_FILES_CHECKED ${path})
endfunction()

# Every file block of the tutorial is what the file holds.
function(tutorial_check_files)
  tutorial_blocks(file _tutorial_check_file)
  get_property(checked GLOBAL PROPERTY TUTORIAL_FILES_CHECKED)
  foreach(path examples/tutorial/crccheck.c examples/tutorial/crccheck.catalog.xml.in
               examples/tutorial/crccheck.msg.txt examples/tutorial/CMakeLists.txt)
    if(NOT path IN_LIST checked)
      message(FATAL_ERROR "docs/tutorial.md no longer shows ${path}")
    endif()
  endforeach()
endfunction()

function(_tutorial_append_run tag block)
  if(tag STREQUAL _TUTORIAL_TAG)
    file(APPEND ${_TUTORIAL_SCRIPT} "${block}")
  endif()
endfunction()

# Runs the tutorial's TAG blocks in a copy of examples/tutorial in DIR, as one bash script that
# stops at the first failing command; the environment is the caller's.
function(tutorial_run tag dir)
  file(REMOVE_RECURSE ${dir})
  file(COPY ${SOURCE_DIR}/examples/tutorial/ DESTINATION ${dir})
  set(_TUTORIAL_TAG ${tag})
  set(_TUTORIAL_SCRIPT ${dir}/tutorial-${tag}.sh)
  file(WRITE ${_TUTORIAL_SCRIPT} "set -eux\n")
  tutorial_blocks(run _tutorial_append_run)
  file(STRINGS ${_TUTORIAL_SCRIPT} commands)
  list(LENGTH commands count)
  if(count LESS 3)
    message(FATAL_ERROR "docs/tutorial.md has no commands marked \"run: ${tag}\"")
  endif()
  execute_process(COMMAND bash ${_TUTORIAL_SCRIPT} WORKING_DIRECTORY ${dir} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the tutorial's \"${tag}\" commands failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tutorial_check_files()
endif()
