/*
 * Names the entry kinds as they appear in references. Also overwrites and empties every decoded
 * text of an entry, comments included.
 */
#include "boxdata/ZembraTypes.h"

#include "platform/Wipe.h"

const char* KindName(TZembraType Kind)
{
    switch (Kind) {
    case ztNetItem:
        return "web";
    case ztBankItem:
        return "bank";
    case ztCommItem:
        return "note";
    default:
        return "none";
    }
}

void WipeEntry(TZmbNetItem& Item) noexcept
{
    for (std::string* text : {&Item.Caption, &Item.UserName, &Item.Hyperlink, &Item.Email, &Item.Comments})
        WipeString(*text);
    // Password is a TSecretString, not a std::string, so it is reset by assigning an empty one.
    Item.Password = TSecretString();
}

void WipeEntry(TZmbBankItem& Item) noexcept
{
    for (std::string* text : {&Item.BankName, &Item.AccType, &Item.UserName, &Item.Account, &Item.Comments})
        WipeString(*text);
    Item.Password = TSecretString();
}

void WipeEntry(TZmbCommItem& Item) noexcept
{
    WipeString(Item.Caption);
    WipeString(Item.Comments);
}
