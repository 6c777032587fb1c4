#pragma once
// The field-by-field listing of a stored message: nested two-column
// sections, each a small label/value table whose text becomes the value cell
// of the row that names it in the enclosing table.
#include <map>
#include <ostream>
#include <string>

#include "output/value.h"

namespace pn::output {

// Field name to value (unwrapped) of a record; empty for anything else.
using FieldMap = std::map<std::string, Value, std::less<>>;
FieldMap getValuesFromStructInstance(const Value& record);
FieldMap getMessageMap(const Value& result);

// One section printer per record type; each writes the section's text.
void printMessageField(std::ostream& out, const Value& message);
void printSettingsField(std::ostream& out, const Value& settings);
void printApnsSetting(std::ostream& out, const Value& apns);
void printGcmSetting(std::ostream& out, const Value& gcm);
void printLights(std::ostream& out, const Value& lights);
void printStyle(std::ostream& out, const Value& style);
void printChromeFirefoxWebSetting(std::ostream& out, const Value& web);
void printSafariWebSetting(std::ostream& out, const Value& safari);
void printChromeAppExtSetting(std::ostream& out, const Value& app_ext);
void printTargetField(std::ostream& out, const Value& target);

}  // namespace pn::output
