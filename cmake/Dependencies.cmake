# Third-party libraries as imported targets. The plug-in links the static
# archives Debian ships, so that starting it loads no shared library beyond
# the C library (start-up time; see ARCHITECTURE.md).
find_package(Threads REQUIRED)

function(pn_static_archive target archive header)
  find_library(${target}_LIB NAMES ${archive} REQUIRED)
  find_path(${target}_INC NAMES ${header} REQUIRED)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${${target}_LIB}
    INTERFACE_INCLUDE_DIRECTORIES ${${target}_INC})
endfunction()

pn_static_archive(dep_crypto libcrypto.a openssl/evp.h)
pn_static_archive(dep_ssl libssl.a openssl/ssl.h)
set_property(TARGET dep_ssl PROPERTY INTERFACE_LINK_LIBRARIES dep_crypto Threads::Threads ${CMAKE_DL_LIBS})
pn_static_archive(dep_re2 libre2.a re2/re2.h)
set_property(TARGET dep_re2 PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
pn_static_archive(dep_zlib libz.a zlib.h)
pn_static_archive(dep_utf8proc libutf8proc.a utf8proc.h)
target_compile_definitions(dep_utf8proc INTERFACE UTF8PROC_STATIC)
pn_static_archive(dep_yamlcpp libyaml-cpp.a yaml-cpp/yaml.h)
# toml++ is header-only.
find_path(TOMLPP_INC NAMES toml++/toml.h REQUIRED)
add_library(dep_tomlpp INTERFACE IMPORTED GLOBAL)
set_target_properties(dep_tomlpp PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${TOMLPP_INC})
# xxHash is used inline (XXH_INLINE_ALL): the seal of a campaign's batches
# hashes every byte of the body, and an inlined hash runs at memory speed.
find_path(XXHASH_INC NAMES xxhash.h REQUIRED)
add_library(dep_xxhash INTERFACE IMPORTED GLOBAL)
set_target_properties(dep_xxhash PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${XXHASH_INC})
