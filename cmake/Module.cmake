# pn_module(NAME DEPS...): a static library made of every .cpp file in the
# current folder and its sub-folders, linked to the listed libraries. New files are picked up
# without editing CMake (CONFIGURE_DEPENDS).
function(pn_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(pn_${name} STATIC ${sources})
    target_include_directories(pn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pn_${name} PUBLIC ${ARGN})
  else()
    add_library(pn_${name} INTERFACE)
    target_include_directories(pn_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pn_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# pn_test(NAME DEPS...): one GoogleTest executable per subsystem, made of every
# .cpp file in the current test folder.
function(pn_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARGN} pn_testing GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120 ENVIRONMENT "PN_BUILD_DIR=${PROJECT_BINARY_DIR};PN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Link a shipped executable statically: the plug-in starts for every
# command, and the dynamic loader's work (mapping and relocating shared
# libraries) costs more than the plug-in's own start-up. Sanitizer builds
# need the dynamic runtime.
function(pn_static_runtime target)
  if(PN_SANITIZE OR PN_TSAN)
    return()
  endif()
  if(PN_FULLY_STATIC)
    # glibc's name lookup loads its NSS modules at run time; the C library
    # of the build machine must be installed where the plug-in runs.
    target_link_options(${target} PRIVATE -static -Wl,--no-warn-search-mismatch)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
