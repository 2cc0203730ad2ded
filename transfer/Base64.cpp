/*
 * Encodes bytes as padded standard base64 and decodes it strictly, four characters carrying 24
 * bits. The decoder keeps the partial group, its length and the padding seen across Feed calls, so
 * a text may arrive cut anywhere. DecodeBase64 feeds the text whole and then requires a complete
 * final group.
 */
#include "transfer/Base64.h"

#include "platform/Wipe.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its 6-bit value, or to -1 for any character outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

bool IsSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

} // namespace

std::string EncodeBase64(std::string_view Bytes)
{
    std::string out;
    // Exact output size: every started group of three bytes makes four characters.
    out.reserve((Bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
    const std::size_t n = Bytes.size();
    for (std::size_t i = 0; i < n; i += 3) {
        const std::size_t left = n - i;
        uint32_t v = uint32_t(p[i]) << 16;
        if (left > 1)
            v |= uint32_t(p[i + 1]) << 8;
        if (left > 2)
            v |= p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // A last group of one byte gives two characters and "==", and one of two bytes gives three
        // characters and "=".
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

bool TBase64Decoder::Feed(std::string_view Text, std::string& Out)
{
    for (const char c : Text) {
        if (FBad)
            return false;
        if (IsSpace(c))
            continue;
        if (c == '=') {
            // "xx==" or "xxx=" only.
            if (FCount < 2) {
                FBad = true;
                return false;
            }
            ++FPadding;
            if (++FCount == 4) {
                // The bits past the last whole byte must be zero, so each byte string has a single
                // encoding: "QQ==" leaves FGroup 1040, whose low four bits are zero, and yields
                // the byte 65.
                if ((FPadding == 2 && (FGroup & 0xF) != 0) || (FPadding == 1 && (FGroup & 0x3) != 0)) {
                    FBad = true;
                    return false;
                }
                if (FPadding == 2)
                    Out += static_cast<char>(FGroup >> 4);
                else {
                    Out += static_cast<char>(FGroup >> 10);
                    Out += static_cast<char>((FGroup >> 2) & 0xFF);
                }
                FCount = 0;
                FGroup = 0;
            }
            continue;
        }
        const int8_t v = kDecode[static_cast<unsigned char>(c)];
        // FPadding is never reset, so after a padded group anything but white space is refused.
        if (v < 0 || FPadding > 0) {
            FBad = true;
            return false;
        }
        FGroup = (FGroup << 6) | static_cast<uint32_t>(v);
        if (++FCount == 4) {
            Out += static_cast<char>(FGroup >> 16);
            Out += static_cast<char>((FGroup >> 8) & 0xFF);
            Out += static_cast<char>(FGroup & 0xFF);
            FCount = 0;
            FGroup = 0;
        }
    }
    return !FBad;
}

bool DecodeBase64(std::string_view Text, std::string& Bytes)
{
    WipeString(Bytes);
    // An upper bound, since white space and padding only shrink the result.
    Bytes.reserve(Text.size() / 4 * 3);
    TBase64Decoder decoder;
    if (decoder.Feed(Text, Bytes) && decoder.Complete())
        return true;
    // A partly decoded text leaves no bytes behind; the caller gets an empty result.
    WipeString(Bytes);
    return false;
}
