#pragma once
// Fills {{.Name}} placeholders from the translation arguments.
#include <string>
#include <string_view>

#include "i18n/i18n.h"

namespace pn::i18n {

// Each {{.Name}} becomes the text of args[Name] ("<no value>" when absent),
// {{.}} prints the whole map and {{/* ... */}} is a comment.
// {{plural .Name "one" "other"}} is the form for the count args[Name] (a
// number, or a text of digits) by the rule of the language `tag`: the first
// for the category one, else the second (the last given; a count that is no
// whole number takes it too). A template that does not parse is returned
// unchanged; one that fails while filling gives the failure's message.
std::string FillTemplate(std::string_view tmpl, const Args& args, std::string_view tag = "en");

}  // namespace pn::i18n
