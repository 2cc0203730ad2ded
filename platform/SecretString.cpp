#include "platform/SecretString.h"

#include "platform/Wipe.h"

#include <algorithm>

namespace {

// Past the short-string buffer of the object, so every byte is in secure memory.
constexpr std::size_t kMinSecretCapacity = 32;

} // namespace

TSecretString::TSecretString(std::string&& Value)
{
    Assign(Value);
    WipeString(Value);
}

TSecretString::TSecretString(TSecretString&& Other) noexcept : FValue(std::move(Other.FValue))
{
    Other.FValue.clear();
}

void TSecretString::Assign(std::string_view Value)
{
    FValue.reserve(std::max(kMinSecretCapacity, Value.size()));
    FValue.assign(Value.data(), Value.size());
}

void TSecretString::Append(const char* Bytes, std::size_t Count)
{
    // Growing gives the old block back to the secure heap, which wipes it.
    if (FValue.capacity() < kMinSecretCapacity)
        FValue.reserve(kMinSecretCapacity);
    FValue.append(Bytes, Count);
}

void TSecretString::Clear() noexcept
{
    SecureZero(FValue.data(), FValue.size());
    FValue.clear();
}

TSecretString& TSecretString::operator=(const TSecretString& Other)
{
    if (this != &Other) {
        SecureZero(FValue.data(), FValue.size());
        Assign(Other.str());
    }
    return *this;
}

TSecretString& TSecretString::operator=(TSecretString&& Other) noexcept
{
    if (this != &Other) {
        SecureZero(FValue.data(), FValue.size());
        FValue = std::move(Other.FValue);
        Other.FValue.clear();
    }
    return *this;
}

TSecretString::~TSecretString()
{
    SecureZero(FValue.data(), FValue.size());
}
