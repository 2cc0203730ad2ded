// Entries stored straight through the data layer into the open box, for tests and pictures that
// need a filled box. Each answers the new entry's id.
#pragma once

#include "boxdata/DbFileMgr.h"

#include <string>

// Fills a web entry from the arguments and stores it with DbFileMgr.AddNetItem, which is given
// item.ID as its second argument; the id returned is whatever item.ID holds after that call. Left
// out, the user name, password and comments stay empty and the sort code is 0.
inline int32_t AddWeb(int32_t Folder, const std::string& Caption, const std::string& User = "",
                      const std::string& Password = "", int32_t SortCode = 0, const std::string& Comments = "")
{
    TZmbNetItem item;
    item.FolderID = Folder;
    item.Caption = Caption;
    item.UserName = User;
    item.Password = Password;
    item.SortCode = SortCode;
    item.Comments = Comments;
    DbFileMgr.AddNetItem(item, item.ID);
    return item.ID;
}

// Works the same way as AddWeb, but for a bank entry through AddBankItem. Bank, account type and
// account must be given; only the password, sort code and comments have defaults.
inline int32_t AddBank(int32_t Folder, const std::string& Bank, const std::string& AccType, const std::string& Account,
                       const std::string& Password = "", int32_t SortCode = 0, const std::string& Comments = "")
{
    TZmbBankItem item;
    item.FolderID = Folder;
    item.BankName = Bank;
    item.AccType = AccType;
    item.Account = Account;
    item.Password = Password;
    item.SortCode = SortCode;
    item.Comments = Comments;
    DbFileMgr.AddBankItem(item, item.ID);
    return item.ID;
}

// Stores a general entry through AddCommItem. The note's text goes into the Comments field, so
// Body is what the entry shows as its body.
inline int32_t AddNote(int32_t Folder, const std::string& Caption, const std::string& Body = "", int32_t SortCode = 0)
{
    TZmbCommItem item;
    item.FolderID = Folder;
    item.Caption = Caption;
    item.Comments = Body;
    item.SortCode = SortCode;
    DbFileMgr.AddCommItem(item, item.ID);
    return item.ID;
}
