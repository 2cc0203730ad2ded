/*
 * Throwing helpers: one puts a file's name before the reason, and the other raises a request that
 * cannot be met as tfUsage.
 */
#include "transfer/TransferError.h"

void RaiseFileError(TTransferFault Fault, const std::string& FileName, const std::string& Reason)
{
    throw ETransferError(Fault, FileName + ": " + Reason);
}

void RaiseUsage(const std::string& Message)
{
    throw ETransferError(tfUsage, Message);
}
