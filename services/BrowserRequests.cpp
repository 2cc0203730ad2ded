/*
 * Answers the paired browser's requests. Answer picks a handler by the request's "action" text,
 * and each handler returns a JSON reply; an unknown action gets "bad-request". Each handler that
 * takes a page first requires its "url" to be an http or https address. Entries are looked for
 * only in folders of the web-entry kind, and those folders are named to the browser by their
 * "\"-joined path. Save checks that the box is writable, finds the folder by that path and checks
 * the field sizes, then adds the entry and reports it through the OnSaved callback.
 */
#include "services/BrowserRequests.h"

#include "boxdata/BoxRules.h"
#include "boxdata/FieldText.h"
#include "boxdata/OtpCode.h"
#include "boxdata/OtpLine.h"
#include "platform/Wipe.h"
#include "services/LinkJson.h"
#include "services/SiteMatch.h"
#include "transfer/FolderTree.h"

#include <algorithm>

using nlohmann::json;

namespace {

json BadRequest(const std::string& Message)
{
    return json{{"error", "bad-request"}, {"message", Message}};
}

// The page a request names; false for an address that is no http or https page.
bool PageOf(const json& Request, TSiteUrl& Page)
{
    // A parsable address with any other scheme, such as ftp, is refused as well.
    return ParseSiteUrl(LinkText(Request, "url"), Page, false) && (Page.Scheme == "http" || Page.Scheme == "https");
}

TSiteMatch EntryMatch(const TSiteUrl& Page, const TZmbNetItem& Item)
{
    TSiteUrl entry;
    return ParseSiteUrl(Item.Hyperlink, entry, true) ? MatchSite(Page, entry) : smNone;
}

// Names from the category down, joined by "\".
std::string FolderPath(const TFolderTree& Tree, int32_t ID)
{
    std::vector<std::string> names;
    // Walks up through ParentID until Find answers null, collecting names from the folder upward;
    // the reversal then gives, for "Mail" under "Web", the path "Web\Mail".
    for (const TZembraFolder* f = Tree.Find(ID); f != nullptr; f = Tree.Find(f->ParentID))
        names.push_back(f->Name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "\\") + *it;
    return path;
}

std::vector<int32_t> WebFolders(const TFolderTree& Tree)
{
    std::vector<int32_t> folders;
    // Only folders whose kind is ztNetItem, so entries in other folders are never offered to the
    // browser.
    for (const int32_t id : Tree.AllFolders())
        if (Tree.KindOf(id) == ztNetItem)
            folders.push_back(id);
    return folders;
}

// The address a saved entry keeps: the page without its query and fragment (they may carry
// tokens), or only its origin when that does not fit the link field.
std::string SavedLink(std::string_view Url)
{
    const std::string page(Url.substr(0, Url.find_first_of("?#")));
    if (MeasureText(page, FieldMaxBytes(NetItemRec::kHyperlink)).State == tfFits)
        return page;
    const std::size_t scheme = page.find("://");
    const std::size_t path = scheme == std::string::npos ? std::string::npos : page.find('/', scheme + 3);
    return path == std::string::npos ? page : page.substr(0, path + 1);
}

} // namespace

TBrowserRequests::TBrowserRequests(TDbFileMgr& Box, TOnSaved OnSaved)
    : FBox(Box)
    , FOnSaved(std::move(OnSaved))
{
}

json TBrowserRequests::Answer(const json& Request)
{
    const std::string action = LinkText(Request, "action");
    if (action == "logins")
        return Logins(Request);
    if (action == "fill")
        return Fill(Request);
    if (action == "known")
        return Known(Request);
    if (action == "folders")
        return Folders();
    if (action == "save")
        return Save(Request);
    return BadRequest("unknown action \"" + action + "\"");
}

json TBrowserRequests::Logins(const json& Request)
{
    TSiteUrl page;
    if (!PageOf(Request, page))
        return BadRequest("the page's address is no http or https address");
    const TFolderTree tree(FBox);
    // Exact matches come first and domain matches after them; each group keeps the folder order
    // and, within a folder, the sort-code order.
    json exact = json::array(), domain = json::array();
    for (const int32_t folder : WebFolders(tree)) {
        TZmbNetItems items;
        FBox.GetNetItemList(folder, false, items);
        SortBySortCode(items);
        for (const TZmbNetItem& item : items) {
            const TSiteMatch match = EntryMatch(page, item);
            if (match == smNone)
                continue;
            json entry{{"id", item.ID}, {"title", item.Caption}, {"user", item.UserName},
                       {"folder", FolderPath(tree, folder)}};
            (match == smExact ? exact : domain).push_back(std::move(entry));
        }
    }
    for (auto& entry : domain)
        exact.push_back(std::move(entry));
    return json{{"entries", std::move(exact)}};
}

json TBrowserRequests::Fill(const json& Request)
{
    TSiteUrl page;
    if (!PageOf(Request, page))
        return BadRequest("the page's address is no http or https address");
    const auto id = Request.find("id");
    // The id must be a JSON integer; a string such as "5" is refused.
    if (id == Request.end() || !id->is_number_integer())
        return BadRequest("the request names no entry");
    TZmbNetItem item;
    // Only a web entry filed under the web category may be given out.
    if (!FBox.GetNetItem(id->get<int32_t>(), item) || item.Deleted ||
        TFolderTree(FBox).KindOf(item.FolderID) != ztNetItem || EntryMatch(page, item) == smNone)
        return json{{"error", "no-match"}};
    json reply{{"user", item.UserName}, {"password", std::string(item.Password.str())}};
    // A time-based code goes along; a counter-based one is used only on purpose, in the window.
    const TEntryOtp otp = ReadEntryOtp(item.Comments);
    // Only a setting that reads as valid and is time-based adds "otp"; otherwise the reply has
    // user and password only.
    if (otp.State == osValid && otp.Setting.Kind == okTotp)
        reply["otp"] = OtpCodeAt(otp.Setting, OtpClockNow()).Code;
    return reply;
}

json TBrowserRequests::Known(const json& Request)
{
    TSiteUrl page;
    if (!PageOf(Request, page))
        return BadRequest("the page's address is no http or https address");
    const std::string user = LinkText(Request, "user");
    std::string password = LinkText(Request, "password");
    bool known = false;
    const TFolderTree tree(FBox);
    for (const int32_t folder : WebFolders(tree)) {
        TZmbNetItems items;
        FBox.GetNetItemList(folder, false, items);
        // The user name and password must equal the request's exactly and the entry must match the
        // page; the search stops at the first folder holding such an entry.
        known = std::any_of(items.begin(), items.end(), [&](const TZmbNetItem& Item) {
            return Item.UserName == user && Item.Password.str() == password && EntryMatch(page, Item) != smNone;
        });
        if (known)
            break;
    }
    // The request's password copy is wiped once compared; the reply carries only the flag.
    WipeString(password);
    return json{{"known", known}};
}

json TBrowserRequests::Folders()
{
    const TFolderTree tree(FBox);
    json folders = json::array();
    for (const int32_t id : WebFolders(tree))
        folders.push_back(FolderPath(tree, id));
    // "default" is the path of the folder whose ID equals ztNetItem.
    return json{{"folders", std::move(folders)}, {"default", FolderPath(tree, ztNetItem)}};
}

json TBrowserRequests::Save(const json& Request)
{
    TSiteUrl page;
    if (!PageOf(Request, page))
        return BadRequest("the page's address is no http or https address");
    if (FBox.FileIsReadOnly())
        return BadRequest("密码箱是只读的，不能保存。");
    const TFolderTree tree(FBox);
    const std::string path = LinkText(Request, "folder");
    // Zero stands for no folder; the first folder whose path equals the request's is taken, and
    // only then is its kind checked.
    int32_t folder = 0;
    for (const int32_t id : tree.AllFolders())
        if (FolderPath(tree, id) == path) {
            folder = id;
            break;
        }
    if (folder == 0)
        return BadRequest("没有这个目录：" + path);
    if (tree.KindOf(folder) != ztNetItem)
        return BadRequest(WrongFolderKindMessage(path, tree.KindOf(folder), ztNetItem));

    TZmbNetItem item;
    item.FolderID = folder;
    item.Caption = LinkText(Request, "title");
    item.UserName = LinkText(Request, "user");
    std::string password = LinkText(Request, "password");
    // The password text moves into the secret string rather than being copied.
    item.Password = TSecretString(std::move(password));
    item.Hyperlink = SavedLink(LinkText(Request, "url"));
    if (item.Caption.empty())
        return BadRequest("请输入标题，方便以后查找。");
    struct TField {
        const char* Label;
        const std::string_view Text;
        TStoredText Field;
        bool Secret;
    };
    const TField fields[] = {
        {"标题", item.Caption, NetItemRec::kCaption, false},
        {"用户", item.UserName, NetItemRec::kUserName, false},
        {"密码", item.Password.str(), NetItemRec::kPassword, true},
    };
    // Title, user and password must each fit their field; the password is marked secret for the
    // message.
    for (const TField& f : fields) {
        const TTextFit fit = MeasureText(f.Text, FieldMaxBytes(f.Field));
        if (fit.State != tfFits)
            return BadRequest(FitMessageZh(f.Label, fit, f.Secret));
    }
    // An address longer than the field is kept whole in the comments, as the editor keeps it.
    const TTextFit linkFit = MeasureText(item.Hyperlink, FieldMaxBytes(NetItemRec::kHyperlink));
    if (linkFit.State == tfUnstorable)
        return BadRequest(FitMessageZh("链接", linkFit));
    // The item is new, so its comments start empty: they get a "Link" line with the whole address,
    // while the field keeps the text cut to fit by FitText.
    if (linkFit.State == tfTooLong) {
        item.Comments = AppendFullTextLine(std::string(), "Link", item.Hyperlink);
        item.Hyperlink = FitText(item.Hyperlink, FieldMaxBytes(NetItemRec::kHyperlink));
    }
    // The sort code is derived from the folder's current largest one.
    item.SortCode = NextSortCode(FBox.GetNetMaxSortCode(folder));
    int32_t id = 0;
    FBox.AddNetItem(item, id);
    // The callback is optional; the reply is the same without it.
    if (FOnSaved)
        FOnSaved(folder, id);
    return json{{"saved", true}, {"id", id}};
}
