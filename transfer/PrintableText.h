// Text for reports and terminals: what a box or an input file holds, shown safely, and counts with their nouns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every control character (C0, DEL, C1) and every byte that is not UTF-8 written as "\x" and two
// hex digits ("\x1b"), so that no text can move the cursor, retitle or clear the terminal, or
// break a row. Multiline keeps the line break, the tab and a carriage return before a line
// break, for a text printed over several lines on purpose. Every printed text that a person did
// not type as a command goes through here. Raises nothing but std::bad_alloc.
std::string Printable(std::string_view Text, bool Multiline = false);

// "1 card" or "3 cards": N with the word for one or for many, for notices.
std::string CountedText(std::size_t N, std::string_view One, std::string_view Many);
