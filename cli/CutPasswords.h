// An import that cuts a long password to its field keeps the full text in the comments as a
// "Password: ..." line (boxdata/BoxRules.h). That line is a password like the field: it is
// masked wherever the password is, and a search never matches it. The one-time setting line
// (boxdata/OtpLine.h) holds the key of the entry's second factor: it is masked always, also when
// passwords are shown; only `show -a otp`, which asks for it by name, prints it.
#pragma once

#include "boxdata/BoxRules.h"

#include <string>
#include <string_view>

// The comments as shown: the one-time setting lines masked ("otpauth://********", as the window
// shows them), and the cut passwords too unless ShowPasswords. Never raises but memory
// exhaustion.
std::string ShownComments(std::string_view Comments, bool ShowPasswords);
