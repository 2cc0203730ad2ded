// CSV in the column order the common password managers exchange: "Group","Title","Username",
// "Password","URL","Notes","TOTP","Icon","Last Modified","Created" (RFC 4180 quoting, UTF-8).
// Group is the folder path joined with "/". Fields without a column go into Notes as labelled
// lines; attachments have no place in CSV. The export leaves TOTP empty (a one-time setting stays
// a line of Notes, as the comments hold it); the import reads it (a key URI or a base32 secret) as
// the one-time setting (ImportOtp.h).
#pragma once

#include "transfer/ImportReader.h"
#include "transfer/TransferData.h"

#include <string>

class TSecretText;

void WriteCsvExport(const TBoxSnapshot& Snap, TSecretText& Out);

// Reads the columns of the same names (any order, letter case ignored; others ignored, missing
// ones empty). Raises ETransferError (code 1) naming InputName and the line when Text is no such
// CSV. Text is wiped.
// Row by row, twice (see ImportReader.h).
std::unique_ptr<TImportReader> NewCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                            const std::string& SpoolBeside);
TImportData ReadCsvImport(std::string& Text, const std::string& InputName);
