/*
 * Looks up gzip-compressed catalogues in the two embedded tables by name and inflates them on
 * request. Find turns backslashes into slashes, scans the table for an exact name and inflates
 * only the entry it finds through Gunzip. AssetNames lists the SDK table's names without inflating
 * anything.
 */
#include "i18n/assets.h"

#include <zlib.h>

#include <algorithm>
#include <span>

#include "i18n/embedded.h"

namespace pn::i18n {
namespace {

// The first entry with an equal name wins; an inflate failure is wrapped with the name, e.g. "Read
// \"x\": unexpected EOF".
pn::Result<std::string> Find(std::span<const EmbeddedAsset> table, std::string_view name) {
  std::string wanted(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  for (const auto& asset : table) {
    if (wanted != asset.name) continue;
    auto bytes = Gunzip(std::string_view(reinterpret_cast<const char*>(asset.data), asset.size));
    if (!bytes) return pn::Fail("Read \"" + wanted + "\": " + bytes.error().message());
    return bytes;
  }
  return pn::Fail("Asset " + wanted + " not found");
}

}  // namespace

pn::Result<std::string> Gunzip(std::string_view compressed) {
  z_stream stream{};
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return pn::Fail("gzip: cannot initialise");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  // Each pass yields at most 16384 bytes; Z_STREAM_END ends normally, and Z_BUF_ERROR with all
  // input used means the data stopped early.
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ended early
  }
  std::string message = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  if (rc == Z_STREAM_END) return out;
  // Input running out before the gzip trailer counts as truncation, not as corrupt data.
  if (rc == Z_OK || rc == Z_BUF_ERROR) return pn::Fail("unexpected EOF");
  return pn::Fail("gzip: " + (message.empty() ? std::string("invalid data") : message));
}

pn::Result<std::string> Asset(std::string_view name) { return Find(SdkAssetTable(), name); }

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  for (const auto& asset : SdkAssetTable()) names.emplace_back(asset.name);
  return names;
}

pn::Result<std::string> PluginAsset(std::string_view name) { return Find(PluginAssetTable(), name); }

}  // namespace pn::i18n
