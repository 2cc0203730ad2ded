// Exit codes of zembrix-cli and the error that carries one from a command to main. The faults of
// reading and writing files (ETransferError) end the command with the code of the same number.
#pragma once

#include "transfer/TransferError.h"

#include <string>

enum TExitCode : int {
    ecSuccess = 0,
    ecRejected = tfRejected, // wrong password or answer; no such entry, folder or attachment
    ecUsage = tfUsage,       // bad arguments, or input the box cannot take
    ecFileFault = tfFileFault // file missing, not a box, damaged, read-only or in use elsewhere
};

// Ends the command with Code; the message is the one line printed on stderr after "zembrix-cli: ".
class ECliError : public ETransferError {
public:
    ECliError(TExitCode Code, std::string Message) : ETransferError(TTransferFault(Code), std::move(Message)) {}
    TExitCode Code() const { return TExitCode(Fault()); }
};

// Appended to messages about a box that is damaged: what the user can do about it.
inline constexpr const char* kDamageHint = " (zembrix-cli verify shows what is wrong, repair saves what can be read)";

// "FILE: Reason" ending the command with Code (the tool's form of RaiseFileError).
[[noreturn]] inline void RaiseFileError(TExitCode Code, const std::string& FileName, const std::string& Reason)
{
    throw ECliError(Code, FileName + ": " + Reason);
}
