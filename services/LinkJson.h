// JSON of the browser link: one object per message, read with a bound on nesting (a message
// comes from another program), and wiped when it held secrets.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// Text as one JSON object nested at most 16 deep; a discarded value (is_discarded()) for
// anything else. Raises nothing but memory exhaustion.
nlohmann::json ParseLinkJson(std::string_view Text);

// Overwrites every string in Value and empties it, so passwords it carried do not outlive it.
void WipeLinkJson(nlohmann::json& Value) noexcept;

// The string member Name of Object, or "" when it is missing or no string.
std::string LinkText(const nlohmann::json& Object, const char* Name);
