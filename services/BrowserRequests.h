// The browser's requests over the open box: the web entries that belong to a page (logins), one
// entry's user name, password and current one-time code (fill), whether the box already holds a
// login (known), the folders of web entries (folders) and a new web entry (save). Folders are
// named by their path from the category down, the names joined by "\". A saved entry obeys the
// rules every way into a box obeys (what fits a field, which folder holds web entries) and is
// refused in the window's words.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "services/LinkService.h"

#include <functional>

class TBrowserRequests : public TLinkRequests {
public:
    // Called after save stored an entry: its folder and id.
    using TOnSaved = std::function<void(int32_t FolderID, int32_t ID)>;

    // Box must stay open while the requests are answered.
    explicit TBrowserRequests(TDbFileMgr& Box, TOnSaved OnSaved = {});

    // Raises what reading or writing the box raises; the service answers that as bad-request.
    nlohmann::json Answer(const nlohmann::json& Request) override;

private:
    nlohmann::json Logins(const nlohmann::json& Request);
    nlohmann::json Fill(const nlohmann::json& Request);
    nlohmann::json Known(const nlohmann::json& Request);
    nlohmann::json Folders();
    nlohmann::json Save(const nlohmann::json& Request);

    TDbFileMgr& FBox;
    TOnSaved FOnSaved;
};
