/*
 * Parses one browser message into a JSON object with a bound on nesting. It also wipes parsed
 * values recursively and reads string members with an empty fallback.
 */
#include "services/LinkJson.h"

#include "platform/Wipe.h"

namespace {

constexpr int kMaxDepth = 16;

struct ETooDeep {};

} // namespace

nlohmann::json ParseLinkJson(std::string_view Text)
{
    // Called by the parser for each event. Throwing ETooDeep aborts the parse once the depth
    // passes kMaxDepth, and the catch below turns that into a discarded value.
    const auto bound = [](int Depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (Depth > kMaxDepth)
            throw ETooDeep();
        return true;
    };
    try {
        // With exceptions off, malformed text yields a discarded value instead of raising.
        nlohmann::json value = nlohmann::json::parse(Text.begin(), Text.end(), bound, false);
        if (!value.is_object()) {
            // A valid value that is no object is wiped before it is dropped.
            WipeLinkJson(value);
            return nlohmann::json(nlohmann::json::value_t::discarded);
        }
        return value;
    } catch (const ETooDeep&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

void WipeLinkJson(nlohmann::json& Value) noexcept
{
    if (Value.is_string()) {
        WipeString(Value.get_ref<std::string&>());
    } else if (Value.is_structured()) {
        for (auto& item : Value)
            WipeLinkJson(item);
    }
    Value = nullptr;
}

std::string LinkText(const nlohmann::json& Object, const char* Name)
{
    const auto it = Object.find(Name);
    return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
