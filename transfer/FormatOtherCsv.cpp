/*
 * Reads the CSV exports of three other programs by deriving from TCsvImport. Each class passes its
 * format name and expected header names to the base, and its column enum gives each name's
 * position in that list, so the enum and the list must keep the same order. Accepts decides from
 * the header whether the file is of that kind. Begin, CheckRow and End keep per-file counters and
 * turn them into notices, and Convert builds one web entry per row. HostOfLink and IsoTimeOfMillis
 * supply titles and readable times.
 */
#include "transfer/FormatOtherCsv.h"

#include "transfer/CsvImport.h"

#include <cstdio>
#include <ctime>

namespace {

// ---- browsers of the Chromium family ----

enum TChromiumColumn { ccName, ccUrl, ccUsername, ccPassword, ccNote };

class TChromiumCsv : public TCsvImport {
public:
    TChromiumCsv(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TCsvImport("chromium-csv", {"name", "url", "username", "password", "note"}, InputName, Limits, SpoolBeside)
    {
    }

private:
    // The note column is optional; without it the comments stay empty, as for any missing column.
    bool Accepts() const override { return Has(ccName) && Has(ccUrl) && Has(ccUsername) && Has(ccPassword); }
    std::string Expected() const override { return "name,url,username,password,note"; }

    void Begin() override { FNamed = 0; }
    std::optional<std::string> CheckRow(const TCsvRow& Row) override
    {
        // Counts only rows that Convert will title from the link. A row with both name and link
        // empty keeps an empty title, because HostOfLink of an empty link is empty, so it is not
        // counted.
        FNamed += Cell(Row, ccName).empty() && !Cell(Row, ccUrl).empty();
        return std::nullopt;
    }
    void End(TImportData& Data) override
    {
        // No notice is added when every row had a name, or when none could be titled from its
        // link.
        if (FNamed > 0)
            Data.Notices.push_back(CountedText(FNamed, "row without a name was", "rows without a name were") +
                                   " titled after their links' hosts");
    }

    TImportEntry Convert(const TCsvRow& Row) const override
    {
        TImportEntry e;
        e.Source = "line " + std::to_string(Row.Line);
        e.Web.Caption = Cell(Row, ccName);
        e.Web.Hyperlink = Cell(Row, ccUrl);
        if (e.Web.Caption.empty())
            e.Web.Caption = HostOfLink(e.Web.Hyperlink);
        e.Web.UserName = Cell(Row, ccUsername);
        e.Web.Password = Cell(Row, ccPassword);
        e.Web.Comments = Cell(Row, ccNote);
        return e;
    }

    std::size_t FNamed = 0;
};

// ---- Firefox ----

enum TFirefoxColumn { fcUrl, fcUsername, fcPassword, fcRealm, fcFormAction, fcGuid, fcCreated, fcLastUsed, fcChanged };

class TFirefoxCsv : public TCsvImport {
public:
    TFirefoxCsv(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TCsvImport("firefox-csv",
                     {"url", "username", "password", "httpRealm", "formActionOrigin", "guid", "timeCreated",
                      "timeLastUsed", "timePasswordChanged"},
                     InputName, Limits, SpoolBeside)
    {
    }

private:
    bool Accepts() const override
    {
        // Url, username and password alone are not enough: at least one of httpRealm or
        // formActionOrigin must be among the headers too.
        return Has(fcUrl) && Has(fcUsername) && Has(fcPassword) && (Has(fcRealm) || Has(fcFormAction));
    }
    std::string Expected() const override
    {
        return "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,timePasswordChanged";
    }
    // A row of nothing but its record id and times holds nothing to import.
    bool BlankRow(const TCsvRow& Row) const override
    {
        for (std::size_t c : {fcUrl, fcUsername, fcPassword, fcRealm, fcFormAction})
            if (!Cell(Row, c).empty())
                return false;
        return true;
    }

    void Begin() override { FIds = 0; }
    std::optional<std::string> CheckRow(const TCsvRow& Row) override
    {
        FIds += !Cell(Row, fcGuid).empty();
        return std::nullopt;
    }
    void End(TImportData& Data) override
    {
        // Every Firefox entry is titled from its host, so this notice is added whenever Count() is
        // above zero.
        if (Count() > 0)
            Data.Notices.push_back("the titles are the links' hosts (the file has no titles)");
        if (FIds > 0)
            Data.Notices.push_back("the column \"guid\" (the browser's own record ids, " +
                                   CountedText(FIds, "row", "rows") + ") was left out");
    }

    TImportEntry Convert(const TCsvRow& Row) const override
    {
        TImportEntry e;
        e.Source = "line " + std::to_string(Row.Line);
        e.Web.Hyperlink = Cell(Row, fcUrl);
        e.Web.Caption = HostOfLink(e.Web.Hyperlink);
        e.Web.UserName = Cell(Row, fcUsername);
        e.Web.Password = Cell(Row, fcPassword);
        // Realm and form action are copied as they are. The three times go through
        // IsoTimeOfMillis, which returns any cell that is not a plain millisecond count unchanged,
        // so nothing is lost. Empty values are skipped below, so an entry carries only the labels
        // it has values for.
        const std::pair<const char*, std::string> lines[] = {
            {"Realm", Cell(Row, fcRealm)},
            {"Form action", Cell(Row, fcFormAction)},
            {"Created", IsoTimeOfMillis(Cell(Row, fcCreated))},
            {"Last used", IsoTimeOfMillis(Cell(Row, fcLastUsed))},
            {"Password changed", IsoTimeOfMillis(Cell(Row, fcChanged))},
        };
        for (const auto& [label, value] : lines)
            if (!value.empty())
                e.Extra.emplace_back(label, value);
        return e;
    }

    std::size_t FIds = 0;
};

// ---- 1Password ----

enum T1PasswordColumn { pcTitle, pcUrl, pcUsername, pcPassword, pcOtp, pcFavorite, pcArchived, pcTags, pcNotes };

// Case is ignored: "TRUE", "Yes" and "1" count as set. Any other text, including an empty cell,
// does not.
bool Yes(const std::string& Flag)
{
    const std::string f = LowerAscii(Flag);
    return f == "true" || f == "1" || f == "yes";
}

class T1PasswordCsv : public TCsvImport {
public:
    T1PasswordCsv(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : TCsvImport("1password-csv",
                     {"Title", "Url", "Username", "Password", "OTPAuth", "Favorite", "Archived", "Tags", "Notes"},
                     InputName, Limits, SpoolBeside)
    {
    }

private:
    // Title and password must be present, and at least one of Url or Username.
    bool Accepts() const override { return Has(pcTitle) && Has(pcPassword) && (Has(pcUrl) || Has(pcUsername)); }
    std::string Expected() const override { return "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes"; }
    // A flag alone is nothing to import.
    bool BlankRow(const TCsvRow& Row) const override
    {
        for (std::size_t c : {pcTitle, pcUrl, pcUsername, pcPassword, pcOtp, pcTags, pcNotes})
            if (!Cell(Row, c).empty())
                return false;
        return true;
    }

    void Begin() override { FTagged = FArchived = 0; }
    std::optional<std::string> CheckRow(const TCsvRow& Row) override
    {
        FTagged += !Cell(Row, pcTags).empty();
        // Uses the same Yes test as Convert, so the notice's number matches the entries marked
        // "Archived: yes".
        FArchived += Yes(Cell(Row, pcArchived));
        return std::nullopt;
    }
    void End(TImportData& Data) override
    {
        if (FTagged > 0)
            Data.Notices.push_back("the tags of " + CountedText(FTagged, "entry", "entries") +
                                   " were kept in the comments (\"Tags: ...\"), not made folders");
        if (FArchived > 0)
            Data.Notices.push_back(CountedText(FArchived, "archived item was", "archived items were") +
                                   " imported too, marked \"Archived: yes\" in the comments");
    }

    TImportEntry Convert(const TCsvRow& Row) const override
    {
        TImportEntry e;
        e.Source = "line " + std::to_string(Row.Line);
        e.Web.Caption = Cell(Row, pcTitle);
        e.Web.Hyperlink = Cell(Row, pcUrl);
        e.Web.UserName = Cell(Row, pcUsername);
        e.Web.Password = Cell(Row, pcPassword);
        e.Web.Comments = Cell(Row, pcNotes);
        if (!Cell(Row, pcOtp).empty())
            e.Otp = TImportOtp{"TOTP", Cell(Row, pcOtp), true};
        if (!Cell(Row, pcTags).empty())
            e.Extra.emplace_back("Tags", Cell(Row, pcTags));
        // Favorite and Archived become labelled lines only when set, so a false flag leaves no
        // line.
        if (Yes(Cell(Row, pcFavorite)))
            e.Extra.emplace_back("Favorite", "yes");
        if (Yes(Cell(Row, pcArchived)))
            e.Extra.emplace_back("Archived", "yes");
        return e;
    }

    std::size_t FTagged = 0, FArchived = 0;
};

} // namespace

std::string HostOfLink(const std::string& Link)
{
    std::size_t start = Link.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    // find_first_of yields npos when there is no '/', '?' or '#', and the min turns that into the
    // link's end.
    const std::size_t end = std::min(Link.find_first_of("/?#", start), Link.size());
    std::string_view host(Link.data() + start, end - start);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    return host.empty() ? Link : std::string(host);
}

std::string IsoTimeOfMillis(const std::string& Text)
{
    // Text with a sign or any other non-digit is returned as it came. At most 15 digits keeps
    // std::stoll well inside 64 bits, so it cannot throw here.
    if (Text.empty() || Text.size() > 15 || Text.find_first_not_of("0123456789") != std::string::npos)
        return Text;
    const long long ms = std::stoll(Text);
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm t{};
    // Times gmtime_r cannot convert, or beyond the year 9999, are returned as they came, which
    // keeps the year at four digits.
    if (gmtime_r(&seconds, &t) == nullptr || t.tm_year + 1900 > 9999)
        return Text;
    char out[64];
    std::snprintf(out, sizeof(out), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return out;
}

// The three factories return the classes above through the TImportReader interface;
// NewImportReader chooses among them by format name.
std::unique_ptr<TImportReader> NewChromiumCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                                    const std::string& SpoolBeside)
{
    return std::make_unique<TChromiumCsv>(InputName, Limits, SpoolBeside);
}

std::unique_ptr<TImportReader> NewFirefoxCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                                   const std::string& SpoolBeside)
{
    return std::make_unique<TFirefoxCsv>(InputName, Limits, SpoolBeside);
}

std::unique_ptr<TImportReader> New1PasswordCsvReader(const std::string& InputName, const TImportLimits& Limits,
                                                     const std::string& SpoolBeside)
{
    return std::make_unique<T1PasswordCsv>(InputName, Limits, SpoolBeside);
}
