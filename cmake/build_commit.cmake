# cmake -DSOURCE_DIR=S -DOUTPUT=F -P build_commit.cmake
# Writes F, a header that defines QAR_BUILD_COMMIT as the commit the source
# tree S is checked out at (12 hex digits, "-dirty" when tracked files differ
# from it), or as "" when S is no git checkout (a source archive) or git is
# missing. F is rewritten only when its text changes, so that a build of the
# same commit compiles nothing again.
find_program(GIT git)
set(commit "")
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(commit "")
  else()
    # git status looks at the files' contents where their times changed
    # (a fresh clone, a touch), which diff-index alone would count as changes.
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT changes STREQUAL "")
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()
set(text "// Written by cmake/build_commit.cmake at build time.\n#define QAR_BUILD_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
