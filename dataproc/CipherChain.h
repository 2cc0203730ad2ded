// A chained cipher run over bytes that arrive in pieces. Between pieces it carries only the
// feedback block and the bytes of a partial last block, so the pieces give exactly the bytes of
// one call over all of them (whole blocks chain on; the tail rule applies once, at the end).
//
// The cipher itself is not held: each piece goes through Code, which loads the feedback into a
// keyed cipher, codes and hands the feedback back (TEncryptMgr::CodeChained), so a run may share
// a cipher with other callers between its pieces. Plain bytes held back are in secure memory and
// wiped. Raises what Code and the output raise.
#pragma once

#include "dataproc/DataProcessAlgo.h"
#include "platform/SecureMemory.h"

#include <cstdint>
#include <functional>

class TCipherChain {
public:
    // Codes Size bytes in place with the given feedback (BlockSize bytes, updated).
    using TCodeFn = std::function<void(uint8_t* Data, int Size, uint8_t* Feedback)>;

    // Start: BlockSize bytes where the chain begins (the cipher's vector); BlockSize at most 64.
    TCipherChain(int BlockSize, const uint8_t* Start, TCodeFn Code);
    ~TCipherChain();
    TCipherChain(const TCipherChain&) = delete;
    TCipherChain& operator=(const TCipherChain&) = delete;

    // Size more bytes: the whole blocks they complete are coded (in place where they lie) and
    // handed to Out; a partial last block waits for the next piece or Finish.
    void Put(uint8_t* Data, int64_t Size, const TPieceSink& Out);
    // The bytes held back, coded as the run's tail, to Out.
    void Finish(const TPieceSink& Out);

private:
    int FBlockSize;
    TSecureArray<uint8_t> FFeedback;
    TSecureArray<uint8_t> FHeld; // a partial block
    int FHeldCount = 0;
    TCodeFn FCode;
};
