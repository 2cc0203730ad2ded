// The ceiling of an attachment's storing, for bench/attach-stream.sh: deflate at the box's level
// over a file's bytes, then Blowfish over what deflate made, both on one core and timed apart
// from reading the file. Prints "deflate SECONDS blowfish SECONDS stored BYTES" (not a benchmark
// itself).
#include "dataproc/CipherChain.h"
#include "dataproc/NorkAlgoMgr.h"
#include "dataproc/NorkZLib.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: attach_ceiling FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 3;
    }
    using TClock = std::chrono::steady_clock;
    TClock::duration deflating{}, enciphering{};
    TEncryptMgr cipher;
    cipher.SetAlgoName("Blowfish");
    cipher.SetMode(emCTS);
    cipher.InitKey("bench-pw");
    uint8_t start[8];
    cipher.StartOfChain(start);
    TCipherChain chain(cipher.BlockSize(), start, [&](uint8_t* Data, int Size, uint8_t* Feedback) {
        cipher.CodeChained(Data, Data, Size, Feedback, true);
    });
    std::vector<uint8_t> stored; // the deflated bytes of one piece, enciphered after deflate's time is taken
    long long storedBytes = 0;
    const auto keep = [&](uint8_t* Data, int64_t Size) { stored.insert(stored.end(), Data, Data + Size); };
    const auto encipher = [&] {
        const auto t = TClock::now();
        chain.Put(stored.data(), int64_t(stored.size()), [&](uint8_t*, int64_t Size) { storedBytes += Size; });
        enciphering += TClock::now() - t;
        stored.clear();
    };
    TZDeflater deflater;
    std::vector<uint8_t> piece(1 << 20);
    for (;;) {
        in.read(reinterpret_cast<char*>(piece.data()), std::streamsize(piece.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        const auto t = TClock::now();
        deflater.Put(piece.data(), got, false, keep);
        deflating += TClock::now() - t;
        encipher();
    }
    auto t = TClock::now();
    deflater.Put(nullptr, 0, true, keep);
    deflating += TClock::now() - t;
    encipher();
    t = TClock::now();
    chain.Finish([&](uint8_t*, int64_t Size) { storedBytes += Size; });
    enciphering += TClock::now() - t;
    const auto secs = [](TClock::duration D) { return std::chrono::duration<double>(D).count(); };
    std::printf("deflate %.3f blowfish %.3f stored %lld\n", secs(deflating), secs(enciphering), storedBytes);
    return 0;
}
