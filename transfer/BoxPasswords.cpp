/*
 * Collects the web and then the bank entries of each folder, each list sorted by sort code, into
 * one list of passwords with their entry reference and folder.
 */
#include "transfer/BoxPasswords.h"

#include "boxdata/BoxRules.h"

std::vector<TBoxPassword> ReadBoxPasswords(TDbFileMgr& Box, const TFolderTree& Tree,
                                           const std::function<void(std::size_t Done, std::size_t Count)>& Progress)
{
    std::vector<TBoxPassword> out;
    std::vector<int32_t> folders = Tree.AllFolders();
    // The root is put first, so its entries lead and Progress's count includes it.
    folders.insert(folders.begin(), TFolderTree::kRootID);
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const int32_t folder = folders[f];
        TZmbNetItems web;
        Box.GetNetItemList(folder, false, web);
        SortBySortCode(web);
        for (const TZmbNetItem& i : web)
            out.push_back({{ztNetItem, i.ID}, folder, i.Caption, i.UserName, i.Password});
        TZmbBankItems bank;
        Box.GetBankItemList(folder, false, bank);
        SortBySortCode(bank);
        for (const TZmbBankItem& i : bank)
            out.push_back({{ztBankItem, i.ID}, folder, i.BankName, i.UserName, i.Password});
        if (Progress)
            Progress(f + 1, folders.size());
    }
    return out;
}
