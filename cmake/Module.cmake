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

# Link the C++ runtime statically into a shipped executable: the plug-in
# starts for every command, and every shared library costs start-up time.
function(pn_static_runtime target)
  if(NOT PN_SANITIZE AND NOT PN_TSAN)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
