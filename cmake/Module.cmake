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

find_program(PN_LLD ld.lld)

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
    target_link_options(${target} PRIVATE -static)
    if(NOT PN_LLD)
      target_link_options(${target} PRIVATE -Wl,--no-warn-search-mismatch)
    endif()
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# Place the functions and data that every start touches next to each other
# (cmake/startup-order.txt, written by scripts/startup-order), so that a
# start touches few pages of the executable: the first touch of a page
# costs a few microseconds on a virtual machine, far more than the code on
# it, even when the kernel has mapped the page ahead. Needs lld,
# the linker that follows a symbol order; without it the layout is the
# default one.
function(pn_startup_layout target)
  if(PN_SANITIZE OR PN_TSAN)
    return()
  endif()
  if(NOT PN_LLD)
    message(WARNING "ld.lld not found (scripts/install-deps): the plug-in starts slower")
    return()
  endif()
  set(order ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt)
  # -O0: lld keeps each object's string literals together instead of
  # merging all of them into one pool spread by hash.
  target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order}
                      -Wl,--no-warn-symbol-ordering -Wl,-O0)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
endfunction()

# pn_headers(NAME MODULES...): modules whose headers alone module NAME
# includes (records, inline tables), so that nothing of them is linked.
# Nothing to build: scripts/check-deps reads it, as it reads pn_module.
function(pn_headers name)
endfunction()
