#pragma once
// The catalogues compiled into the program, gzip-compressed (the table is
// generated at build time from src/i18n/resources).
#include <cstddef>
#include <span>

namespace pn::i18n {

struct EmbeddedAsset {
  const char* name;  // e.g. "i18n/resources/de_DE.all.json"
  const unsigned char* data;
  std::size_t size;
};

std::span<const EmbeddedAsset> PluginAssetTable();
std::span<const EmbeddedAsset> SdkAssetTable();

}  // namespace pn::i18n
