// The CSV exports of other programs, read only, each by its header names (any order, letter case
// ignored; other columns ignored, missing ones empty). Every row becomes a web entry in
// <网上信息>; what has no field goes into the comments as labelled lines.
//
// - chromium-csv: name,url,username,password[,note] (browsers of the Chromium family).
// - firefox-csv: url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,
//   timePasswordChanged; the title is the link's host, the times (milliseconds since 1970) go
//   into the comments in ISO 8601 form (UTC), the record ids (guid) are left out.
// - 1password-csv: Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes; OTPAuth (a key
//   URI or a base32 secret) becomes the one-time setting (ImportOtp.h), tags are kept in the
//   comments, not made folders.
//
// Each reads row by row, twice (see ImportReader.h), and raises as NewCsvReader's reader does.
#pragma once

#include "transfer/ImportReader.h"

#include <string>

std::unique_ptr<TImportReader> NewChromiumCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                                    const std::string& SpoolBeside);
std::unique_ptr<TImportReader> NewFirefoxCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                                   const std::string& SpoolBeside);
std::unique_ptr<TImportReader> New1PasswordCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                                     const std::string& SpoolBeside);

// The host of a link ("https://user@www.example.com:8443/x" gives "www.example.com:8443"), or
// the link itself when it has none. Raises nothing.
std::string HostOfLink(const std::string& Link);
// Milliseconds since 1970 as "2024-01-31T12:00:00.000Z"; Text itself when it is no such number
// (or out of the years 1970..9999). Raises nothing.
std::string IsoTimeOfMillis(const std::string& Text);
