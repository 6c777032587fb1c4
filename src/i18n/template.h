#pragma once
// Fills {{.Name}} placeholders from the translation arguments.
#include <string>
#include <string_view>

#include "i18n/i18n.h"

namespace pn::i18n {

// Each {{.Name}} becomes the text of args[Name] ("<no value>" when absent),
// {{.}} prints the whole map and {{/* ... */}} is a comment. A template that
// does not parse is returned unchanged; one that fails while filling gives
// the failure's message instead.
std::string FillTemplate(std::string_view tmpl, const Args& args);

}  // namespace pn::i18n
