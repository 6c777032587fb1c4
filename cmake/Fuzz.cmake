# Fuzz targets (PN_FUZZ, built and run by scripts/fuzz): each
# fuzz/<folder>/<name>_fuzz.cpp is one executable, fuzz_<folder>_<name>,
# linked to the project's libraries. The engine follows the compiler:
# libFuzzer with clang; otherwise fuzz/driver.cpp, which mutates the seeds
# at random for the time given (no coverage feedback).
if(NOT PN_SANITIZE)
  message(FATAL_ERROR "PN_FUZZ needs the sanitizers: configure with -DPN_SANITIZE=ON")
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(PN_FUZZ_ENGINE libFuzzer)
  # Coverage in every library; the engine itself is linked into the targets alone.
  add_compile_options(-fsanitize=fuzzer-no-link)
else()
  set(PN_FUZZ_ENGINE driver)
endif()
message(STATUS "Fuzz engine: ${PN_FUZZ_ENGINE}")

# pn_fuzz(FOLDER/NAME LIBRARIES...): the target of fuzz/FOLDER/NAME_fuzz.cpp.
function(pn_fuzz path)
  string(REPLACE "/" "_" target "fuzz_${path}")
  add_executable(${target} ${PROJECT_SOURCE_DIR}/fuzz/${path}_fuzz.cpp)
  target_link_libraries(${target} PRIVATE ${ARGN})
  if(PN_FUZZ_ENGINE STREQUAL "libFuzzer")
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/driver.cpp)
  endif()
  set_property(GLOBAL APPEND PROPERTY PN_FUZZ_PATHS ${path})
endfunction()

# Every target file has its pn_fuzz line: one left out would never run.
function(pn_fuzz_check_all)
  file(GLOB mains CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/fuzz/*/*_fuzz.cpp)
  get_property(declared GLOBAL PROPERTY PN_FUZZ_PATHS)
  foreach(main ${mains})
    string(REGEX REPLACE "_fuzz\\.cpp$" "" path ${main})
    if(NOT path IN_LIST declared)
      message(FATAL_ERROR "fuzz/${main} has no pn_fuzz(${path} ...) line in fuzz/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
