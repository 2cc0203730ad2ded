// An import that cuts a long password to its field keeps the full text in the comments as a
// "Password: ..." line (boxdata/BoxRules.h). That line is a password like the field: it is
// masked wherever the password is, and a search never matches it.
#pragma once

#include "boxdata/BoxRules.h"

#include <string>
#include <string_view>

// The comments as shown: as stored when ShowPasswords, else masked.
std::string ShownComments(std::string_view Comments, bool ShowPasswords);
