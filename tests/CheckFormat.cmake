# Fails when a C++ file of the project differs from what clang-format makes of it under the
# top-level .clang-format. Without clang-format it says so and passes; CTest shows it as skipped.
# To format: clang-format -i $(git ls-files '*.h' '*.cpp')
# The tree is formatted by clang-format 14 (Debian 12's); another version may lay it out otherwise.
if(NOT CLANG_FORMAT)
  find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
endif()
if(NOT CLANG_FORMAT)
  message("clang-format not found: formatting not checked")
  return()
endif()

set(files "")
foreach(folder IN ITEMS model formats app tests bench fuzz support)
  file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND files ${found})
endforeach()
# Fuzz seeds are inputs, whatever their names.
list(FILTER files EXCLUDE REGEX "/fuzz/corpus/")
list(SORT files)

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
                WORKING_DIRECTORY "${ROOT}"
                RESULT_VARIABLE result
                ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${report}")
  set(unformatted "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted$" "" file "${line}")
    list(APPEND unformatted "${file}")
  endforeach()
  if(NOT unformatted)
    message(FATAL_ERROR "clang-format failed:\n${report}")
  endif()
  list(REMOVE_DUPLICATES unformatted)
  list(JOIN unformatted "\n  " text)
  message(FATAL_ERROR "files that clang-format would change (clang-format -i FILE...):\n  ${text}")
endif()
