# Helpers shared by the targets of this project.

# Warnings for our own code (never for third-party code such as GoogleTest).
function(vestrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(VESTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The files of one folder that match a pattern, optionally leaving some file
# names out. A folder with no such file, or a name left out that is not
# there, is a configure error: a renamed or missing file must never drop a
# target or a test suite without a word.
function(vestrel_glob_files out dir pattern)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/${pattern})
  foreach(skip IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${skip})
      message(FATAL_ERROR "${dir}/${skip} is left out of the build but does not exist")
    endif()
    list(FILTER files EXCLUDE REGEX "/${skip}$")
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "No ${pattern} in ${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The sources (*.cpp) of one folder, as vestrel_glob_files.
function(vestrel_glob out dir)
  vestrel_glob_files(files ${dir} "*.cpp" ${ARGN})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A GoogleTest executable whose tests CTest discovers at test time, so the
# build never has to run Wine. Further arguments are test properties given to
# every test of the executable (e.g. RESOURCE_LOCK desktop).
function(vestrel_gtest target)
  if(WIN32)
    target_link_options(${target} PRIVATE -mconsole)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gmock vestrel_test_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VESTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARGN})
endfunction()
