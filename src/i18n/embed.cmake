# Writes OUT, a C++ file holding the gzip files listed in FILES ("|"-separated,
# under ROOT/plugin or ROOT/sdk) as byte arrays with their asset names.
string(REPLACE "|" ";" files "${FILES}")
set(arrays "")
set(plugin_entries "")
set(sdk_entries "")
set(index 0)
foreach(gz ${files})
  file(RELATIVE_PATH rel ${ROOT} ${gz})
  string(REGEX REPLACE "\\.gz$" "" rel "${rel}")
  string(REGEX MATCH "^[^/]+" set_name "${rel}")
  get_filename_component(base ${rel} NAME)
  file(READ ${gz} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kData${index}[] = {${bytes}};\n")
  if(set_name STREQUAL "plugin")
    string(APPEND plugin_entries "    {\"plugin/i18n/resources/${base}\", kData${index}, sizeof kData${index}},\n")
  else()
    string(APPEND sdk_entries "    {\"i18n/resources/${base}\", kData${index}, sizeof kData${index}},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from src/i18n/resources; do not edit.
#include \"i18n/embedded.h\"

namespace pn::i18n {
namespace {
${arrays}
const EmbeddedAsset kPlugin[] = {
${plugin_entries}};
const EmbeddedAsset kSdk[] = {
${sdk_entries}};
}  // namespace

std::span<const EmbeddedAsset> PluginAssetTable() { return kPlugin; }
std::span<const EmbeddedAsset> SdkAssetTable() { return kSdk; }

}  // namespace pn::i18n
")
file(RENAME ${OUT}.tmp ${OUT})
