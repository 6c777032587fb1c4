#include "i18n/i18n.h"

namespace pn::i18n {
namespace {
std::string Identity(std::string_view id, const Args&) { return std::string(id); }
}  // namespace

// Stand-in until the catalogues are built: the identifier itself.
TranslateFunc T = Identity;
TranslateFunc SdkT = Identity;

std::string Tr(std::string_view id, const Args& args) { return T(id, args); }
std::string SdkTr(std::string_view id, const Args& args) { return SdkT(id, args); }

}  // namespace pn::i18n
