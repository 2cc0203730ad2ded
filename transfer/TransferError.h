// The error of everything that reads or writes files for a box: import, export and the files an
// entry takes or gives. Its kind says whose fault it was, so the tool turns it into its exit code
// and the window into its words; the message names the file and the reason.
#pragma once

#include "platform/Exception.h"

#include <string>

enum TTransferFault : int {
    tfRejected = 1, // the input is no such file, or holds what a box cannot take
    tfUsage = 2,    // a request that cannot be met (too large, a file that exists)
    tfFileFault = 3 // the file is missing, cannot be read or written, or changed while read
};

class ETransferError : public Exception {
public:
    ETransferError(TTransferFault Fault, std::string Message) : Exception(std::move(Message)), FFault(Fault) {}
    TTransferFault Fault() const { return FFault; }

private:
    TTransferFault FFault;
};

// Raises ETransferError with "FILE: Reason", the form of every message about a file.
[[noreturn]] void RaiseFileError(TTransferFault Fault, const std::string& FileName, const std::string& Reason);
// Raises ETransferError of kind tfUsage with Message.
[[noreturn]] void RaiseUsage(const std::string& Message);
