// Reads the tool's menu, dialog and icon resources from its executable and
// checks them against their templates: styles, places, sizes, fonts, texts
// and language, as the built file holds them.
#pragma once

#include <string>

namespace qar::wine {

void CheckResources(const std::string& executable);

}  // namespace qar::wine
