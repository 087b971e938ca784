# Helpers shared by the targets of this project.

# Warnings for our own code (never for third-party code such as GoogleTest).
function(vestrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(VESTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sources of one folder, optionally leaving some file names out.
function(vestrel_glob out dir)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(skip IN LISTS ARGN)
    list(FILTER files EXCLUDE REGEX "/${skip}$")
  endforeach()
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
