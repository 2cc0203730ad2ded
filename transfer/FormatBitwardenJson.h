// The unencrypted JSON export of Bitwarden, read only: {"encrypted": false, "folders": [{"id",
// "name"}], "collections": [{"id", "name"}], "items": [...]}. A folder's name may hold "/" for
// nesting. Items of type 1 (login) become web entries below <网上信息>, 3 (card) bank entries below
// <银行账号>, 2 (secure note), 4 (identity), 5 (SSH key) and unknown types general entries below
// <通用数据>, each in its folder's path below its category. A login's "totp" (a key URI or a base32
// secret) becomes the one-time setting (ImportOtp.h). What has no field (further links, custom
// fields, the password history, dates, the card's expiry, an identity's members) goes into the
// comments as labelled lines; ids are left out. An encrypted export is refused.
#pragma once

#include "transfer/ImportReader.h"

#include <string>

// Reads the document twice (see ImportReader.h). Raises ETransferError (code 1) naming InputName
// and the line or item when it is no such export, or an encrypted one.
std::unique_ptr<TImportReader> NewBitwardenJsonReader(const std::string& InputName, const TImportLimits& Limits,
                                                      const std::string& SpoolBeside);
