#include "transfer/TransferFormats.h"

#include <cctype>

const std::vector<TTransferFormat>& TransferFormats()
{
    static const std::vector<TTransferFormat> kFormats = {
        {"json", "Zembrix JSON", "*.json *.json.gz", true},
        {"csv", "CSV", "*.csv *.csv.gz", true},
        {"keepass-xml", "KeePass 2 XML", "*.xml *.xml.gz", true},
    };
    return kFormats;
}

const TTransferFormat* FindTransferFormat(std::string_view Name)
{
    for (const TTransferFormat& f : TransferFormats())
        if (Name == f.Name)
            return &f;
    return nullptr;
}

std::vector<std::string> TransferFormatNames(bool Exports)
{
    std::vector<std::string> names;
    for (const TTransferFormat& f : TransferFormats())
        if (!Exports || f.Exports)
            names.emplace_back(f.Name);
    return names;
}

namespace {

bool EndsWith(const std::string& Text, const std::string& Suffix)
{
    if (Text.size() < Suffix.size())
        return false;
    std::string tail = Text.substr(Text.size() - Suffix.size());
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == Suffix;
}

} // namespace

std::string ImportFormatByName(const std::string& FileName)
{
    const std::string name = EndsWith(FileName, ".gz") ? FileName.substr(0, FileName.size() - 3) : FileName;
    if (EndsWith(name, ".xml"))
        return "keepass-xml";
    if (EndsWith(name, ".csv"))
        return "csv";
    return "json";
}
