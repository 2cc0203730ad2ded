// The JSON value of our exports and of the tool's output: members keep the order they were put in.
#pragma once

#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;
