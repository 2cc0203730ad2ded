/*
 * Maps a format name to its reader. For text already in memory it runs both passes: Check counts
 * the entries, the source is rewound, and Replay hands over each entry with its attachment
 * contents loaded.
 */
#include "transfer/ImportReader.h"

#include "transfer/FormatBitwardenJson.h"
#include "transfer/FormatCsv.h"
#include "transfer/FormatJson.h"
#include "transfer/FormatKeePassXml.h"
#include "transfer/FormatOtherCsv.h"

// Any other name, including an empty one, falls back to the JSON reader.
std::unique_ptr<TImportReader> NewImportReader(const std::string& Format, const std::string& InputName,
                                               const TImportLimits& Limits, const std::string& SpoolBeside)
{
    if (Format == "csv")
        return NewCsvReader(InputName, Limits, SpoolBeside);
    if (Format == "keepass-xml")
        return NewKeePassXmlReader(InputName, Limits, SpoolBeside);
    if (Format == "chromium-csv")
        return NewChromiumCsvReader(InputName, Limits, SpoolBeside);
    if (Format == "firefox-csv")
        return NewFirefoxCsvReader(InputName, Limits, SpoolBeside);
    if (Format == "1password-csv")
        return New1PasswordCsvReader(InputName, Limits, SpoolBeside);
    if (Format == "bitwarden-json")
        return NewBitwardenJsonReader(InputName, Limits, SpoolBeside);
    return NewJsonReader(InputName, Limits, SpoolBeside);
}

TImportData ReadImportText(const std::string& Format, std::string& Text, const std::string& InputName,
                           std::size_t PieceBytes, const TImportLimits& Limits)
{
    TImportSource in(std::move(Text), PieceBytes, Limits.InputBytes);
    // The moved-from string is cleared, so the caller's Text is left empty.
    Text.clear();
    in.SetName(InputName);
    const std::unique_ptr<TImportReader> reader = NewImportReader(Format, InputName, Limits);
    TImportData data;
    std::size_t count = 0;
    reader->Check(in, data, count);
    in.Rewind();
    // The count from the check pass lets Entries be sized once, before the replay.
    data.Entries.reserve(count);
    reader->Replay(in, [&](TImportEntry& E) {
        for (TImportAttachment& a : E.Attachments) {
            TMemoryStream content;
            reader->Spool().Load(a.Content, content);
            a.Bin = TSecretString(std::string(reinterpret_cast<const char*>(content.Memory()),
                                              static_cast<std::size_t>(content.Size())));
        }
        // The entries outlive reader, which is destroyed on return, so they keep their contents in
        // Bin and hold no pointer to its spool.
        E.Spool = nullptr;
        data.Entries.push_back(std::move(E));
    });
    return data;
}
