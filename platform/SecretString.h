// A secret text: a password or a file's content.
#pragma once

#include "platform/SecureMemory.h"

#include <string>
#include <string_view>

// A password or a file's content, held in secure memory (kept out of core files, locked where the
// limit allows, wiped when given back). Its bytes never sit inside the object itself, so a short
// password is not left behind in a vector of entries when it moves. Nothing raises but memory
// exhaustion.
class TSecretString {
public:
    TSecretString() = default;
    TSecretString(std::string_view Value) { Assign(Value); }
    TSecretString(const char* Value) { Assign(Value); }
    TSecretString(const std::string& Value) { Assign(Value); }
    // Takes the text and wipes the plain string it came in.
    TSecretString(std::string&& Value);
    TSecretString(const TSecretString& Other) { Assign(Other.str()); }
    TSecretString(TSecretString&& Other) noexcept;
    TSecretString& operator=(const TSecretString& Other);
    TSecretString& operator=(TSecretString&& Other) noexcept;
    ~TSecretString();

    std::string_view str() const { return {FValue.data(), FValue.size()}; }
    operator std::string_view() const { return str(); }
    // Zero-terminated, for interfaces that take a C string.
    const char* c_str() const { return FValue.c_str(); }
    const char* data() const { return FValue.data(); }
    bool empty() const { return FValue.empty(); }
    std::size_t size() const { return FValue.size(); }
    // Wipes the text and empties it.
    void Clear() noexcept;
    // Appends Count bytes, keeping every byte in secure memory as the text grows.
    void Append(const char* Bytes, std::size_t Count);
    bool operator==(const TSecretString& Other) const { return str() == Other.str(); }

private:
    using TSecureText = std::basic_string<char, std::char_traits<char>, TSecureAllocator<char>>;
    void Assign(std::string_view Value);

    TSecureText FValue;
};
