/*
 * Turns the field options of `add` and `edit` into checks and record changes. AddOptions registers
 * only the options whose kind mask meets the command's kinds, then wires the CLI11 exclusions,
 * dependencies and requirements. Prepare refuses options of another kind and text the stored
 * fields cannot hold, and reads the body and attachment files. ReadPromptedPassword and
 * ReadPromptedOtp then read secrets from standard input, in that order. ApplyTo copies the given
 * fields into a record, and AppliedComments rebuilds the comments around the one-time setting
 * line. A password is held in TSecretString, and its command-line copy is wiped.
 */
#include "cli/EntryFields.h"

#include "boxdata/OtpLine.h"
#include "boxdata/StoredRecords.h"
#include "cli/CliError.h"
#include "transfer/EntryRef.h"
#include "cli/FieldCheck.h"
#include "transfer/FileData.h"
#include "cli/GeneratorOptions.h"
#include "cli/PasswordInput.h"
#include "platform/Wipe.h"
#include "services/GenPwd.h"

#include <iostream>
#include <limits>

namespace {

// Each stored password width counts one byte more than kMaxEntryPasswordBytes. Compilation stops
// here if either record's width and the constant drift apart.
static_assert(NetItemRec::kPassword.Size - 1 == kMaxEntryPasswordBytes &&
              BankItemRec::kPassword.Size - 1 == kMaxEntryPasswordBytes);

TStoredText PasswordField(TZembraType Kind)
{
    // Any kind other than bank is checked against the web entry's password width.
    return Kind == ztBankItem ? BankItemRec::kPassword : NetItemRec::kPassword;
}

// Body files are text for a person to read; attachments are bounded by the stored 32-bit size.
constexpr int64_t kMaxBodyFileBytes = 64ll << 20;

// Maps an entry kind to its fk bit. An unlisted kind gets 0, so Prepare refuses every given text
// option for it.
unsigned KindBit(TZembraType Kind)
{
    switch (Kind) {
    case ztNetItem:
        return fkWeb;
    case ztBankItem:
        return fkBank;
    case ztCommItem:
        return fkNote;
    default:
        return 0;
    }
}

} // namespace

std::vector<TEntryFields::TTextOption*> TEntryFields::TextOptions()
{
    // AnyGiven and Prepare see only the options listed here. A new TTextOption that is missing
    // from this list escapes the kind check and the emptiness check.
    return {&FTitle, &FUser, &FPassword, &FLink, &FEmail, &FComments, &FBank, &FAccount, &FType, &FHolder, &FBody, &FBodyFile};
}

void TEntryFields::AddOptions(CLI::App* App, unsigned Kinds, bool Required)
{
    // An option whose Kinds mask misses Kinds is never registered; its Opt stays null and Given()
    // stays false.
    auto add = [&](TTextOption& O, const std::string& Help) {
        if (O.Kinds & Kinds)
            O.Opt = App->add_option(O.Name, O.Value, Help);
    };
    // True only when Kinds holds exactly one of the three kind bits.
    const bool single = Kinds == fkWeb || Kinds == fkBank || Kinds == fkNote;
    add(FTitle, "Title (at most 30 bytes; a Chinese character takes 2)");
    add(FUser, "User name (at most 30 bytes)");
    // The password flags exist only for commands that take web or bank entries; for a notes-only
    // command their Opt pointers stay null.
    if (Kinds & (fkWeb | fkBank)) {
        FPromptOpt = App->add_flag("-p,--password-prompt", FPrompt,
                                   "Read the password: asked twice without echo on a terminal, else the next line of "
                                   "standard input (after the login password); at most 30 bytes");
        FGenerateOpt = App->add_flag("--generate", FGenerate,
                                     "Generate the password, as the options file sets the generator (default 16 to 20 "
                                     "letters, digits and symbols)");
        // The generated length is limited to 1 through 30 characters, the password field's width.
        FLengthOpt = App->add_option("--length", FLength, "With --generate: this many characters")
                         ->check(CLI::Range(1, kMaxEntryPasswordBytes));
        FKindsOpt = App->add_option("--kinds", FKinds,
                                    "With --generate: character kinds, comma-separated: upper,lower,digit,space,symbol")
                        ->delimiter(',');
        // --length and --kinds are accepted only together with --generate.
        FLengthOpt->needs(FGenerateOpt);
        FKindsOpt->needs(FGenerateOpt);
    }
    add(FPassword, "Password as text (others can see it in the process list and it stays in the shell history: "
                   "use -p)");
    add(FLink, "Link (at most 80 bytes)");
    add(FEmail, "E-mail address (at most 50 bytes)");
    add(FComments, "Comments (any length)");
    add(FBank, "Bank (at most 50 bytes)");
    add(FAccount, "Account or card number (at most 50 bytes)");
    add(FType, "Account type (at most 50 bytes)");
    add(FHolder, "Account holder (at most 30 bytes)");
    add(FBody, "Body text (any length)");
    add(FBodyFile, "Read the body text from a UTF-8 file");
    if (Kinds & fkNote) {
        FAttachOpt = App->add_option("--attach", FAttachPaths, "Attach a file (repeatable)")->allow_extra_args(false);
    }
    // Both pointers are set under the same web-or-bank condition, so FPromptOpt exists here too.
    // The three ways of giving a password exclude one another.
    if (FGenerateOpt && FPassword.Opt) {
        FGenerateOpt->excludes(FPassword.Opt);
        FPromptOpt->excludes(FPassword.Opt);
        FPromptOpt->excludes(FGenerateOpt);
    }
    if (Kinds & (fkWeb | fkBank))
        FOtpPromptOpt = App->add_flag("--otp-prompt", FOtpPrompt,
                                      "Read the one-time setting: an otpauth:// URI or a bare base32 secret (then "
                                      "totp, SHA1, 6 digits, 30 s, labelled with the title and user name), without "
                                      "echo on a terminal, else the next line of standard input (after the login "
                                      "password and a -p password); kept as the first line of the comments");
    // Both options exist only when notes are among the kinds; at most one of the two may be given.
    if (FBody.Opt && FBodyFile.Opt)
        FBody.Opt->excludes(FBodyFile.Opt);
    // With Kinds fkWeb, for example, only --title is registered, so the null --bank and --account
    // are skipped.
    if (Required && single) {
        for (TTextOption* o : {&FTitle, &FBank, &FAccount})
            if (o->Opt)
                o->Opt->required();
    }
}

void TEntryFields::AddOtpClearOption(CLI::App* App)
{
    // FOtpPromptOpt is set by AddOptions. The mutual exclusion is wired only when AddOptions ran
    // first and the command takes web or bank entries.
    FOtpClearOpt = App->add_flag("--otp-clear", FOtpClear, "Remove the one-time setting (its line in the comments)");
    if (FOtpPromptOpt)
        FOtpClearOpt->excludes(FOtpPromptOpt);
}

bool TEntryFields::AnyGiven() const
{
    // TextOptions is non-const, but only Given() is read through it.
    auto* self = const_cast<TEntryFields*>(this);
    for (TTextOption* o : self->TextOptions())
        if (o->Given())
            return true;
    // The password flags are counted through their options; the otp flags and the attach paths are
    // read from their bound values.
    return (FGenerateOpt && FGenerateOpt->count() > 0) || (FPromptOpt && FPromptOpt->count() > 0) ||
           !FAttachPaths.empty() || FOtpPrompt || FOtpClear;
}

void TEntryFields::Prepare(TZembraType Kind)
{
    // This bit is matched against each option's kind mask so that fields of other kinds are
    // refused.
    const unsigned bit = KindBit(Kind);
    for (TTextOption* o : TextOptions())
        if (o->Given() && !(o->Kinds & bit))
            RaiseUsage(std::string(o->Name) + " does not apply to a " + KindName(Kind) + " entry");
    // These flags are not in TextOptions, so their kind is checked separately.
    if ((FGenerate || FPrompt) && Kind == ztCommItem)
        RaiseUsage(std::string(FGenerate ? "--generate" : "--password-prompt") + " does not apply to a note entry");
    if ((FOtpPrompt || FOtpClear) && Kind == ztCommItem)
        RaiseUsage(std::string(FOtpPrompt ? "--otp-prompt" : "--otp-clear") +
                   " does not apply to a note entry (one-time settings belong to web and bank entries)");
    if (!FAttachPaths.empty() && Kind != ztCommItem)
        RaiseUsage(std::string("--attach does not apply to a ") + KindName(Kind) + " entry");

    // The fields an entry needs, as the editors demand them.
    for (TTextOption* o : {&FTitle, &FBank, &FAccount})
        if (o->Given() && o->Value.empty())
            RaiseUsage(std::string(o->Name) + " must not be empty");

    // Only given options are checked, each against the stored width of its field in this kind's
    // record.
    auto field = [](const TTextOption& O, TStoredText Width) {
        if (O.Given())
            CheckFieldText(O.Name, O.Value, Width);
    };
    // Each kind checks only its own fields; options of other kinds were already refused above.
    if (Kind == ztNetItem) {
        field(FTitle, NetItemRec::kCaption);
        field(FUser, NetItemRec::kUserName);
        field(FLink, NetItemRec::kHyperlink);
        field(FEmail, NetItemRec::kEmail);
    } else if (Kind == ztBankItem) {
        field(FBank, BankItemRec::kBankName);
        field(FAccount, BankItemRec::kAccount);
        field(FType, BankItemRec::kAccType);
        field(FHolder, BankItemRec::kUserName);
    } else {
        field(FTitle, CommItemRec::kCaption);
    }
    // The comments have no width limit, but they must still be text the box can store.
    if (FComments.Given()) {
        CheckStorableText("--comments", FComments.Value);
        // A key URI typed on the command line is seen in the process list and kept in the history.
        if (FindOtpLine(FComments.Value))
            RaiseUsage("--comments holds an otpauth:// line, a secret: give the one-time setting with --otp-prompt");
    }

    // The order matters: warn, check the width, move the text into a TSecretString, then wipe the
    // plain copy. CLI11 has already excluded --generate and -p.
    if (FPassword.Given()) {
        std::cerr << "zembrix-cli: warning: --password shows the password to every user in the process list and "
                     "leaves it in the shell history; use -p/--password-prompt\n";
        CheckFieldText("--password", FPassword.Value, PasswordField(Kind), true);
        FPasswordValue = TSecretString(FPassword.Value);
        WipeString(FPassword.Value);
    } else if (FGenerate) {
        FPasswordValue = GeneratePassword();
    }

    if (FBody.Given()) {
        CheckStorableText("--body", FBody.Value);
        FBodyValue = FBody.Value;
    } else if (FBodyFile.Given()) {
        // The file is read with a 64 MiB cap into a TSecretString, checked, and only then copied
        // as the body.
        TSecretString text = ReadWholeFile(FBodyFile.Value, kMaxBodyFileBytes);
        CheckStorableText("the body file " + FBodyFile.Value, text.str());
        FBodyValue = text.str();
    }

    // Clearing the list first means a second call to Prepare does not add the attachments twice.
    FAttachments.clear();
    for (const std::string& path : FAttachPaths)
        FAttachments.push_back(ReadAttachmentFile(path));
}

std::string TEntryFields::AppliedComments(const std::string& Comments, const std::string& Issuer,
                                          const std::string& Account) const
{
    std::string out = Comments;
    if (FComments.Given()) {
        // --comments replaces the text, but the entry's existing one-time setting line is carried
        // over into the new comments.
        const auto kept = FindOtpLine(Comments);
        out = WithOtpLine(FComments.Value, kept ? kept->Text(Comments) : std::string_view());
    }
    // An empty line removes the setting. This returns before any --otp-prompt input, which CLI11
    // excludes in any case.
    if (FOtpClear)
        return WithOtpLine(out, "");
    // Without --otp-prompt, the comments are returned exactly as --comments left them.
    if (!FOtpInput)
        return out;
    try {
        // The entry's title and user name (bank and holder for a bank entry) now label a bare
        // secret; ReadPromptedOtp validated the input with empty labels.
        const TSecretString uri = OtpUriFromInput(FOtpInput->str(), Issuer, Account);
        CheckStorableText("the one-time setting", uri.str(), true);
        std::string with = WithOtpLine(out, uri.str());
        // The intermediate copy may hold the old setting line, so it is wiped before returning.
        WipeString(out);
        return with;
    } catch (const EOtpUriError& e) {
        RaiseUsage("--otp-prompt: " + e.Message());
    }
}

// Only given fields are overwritten. The comments always pass through AppliedComments, labelled
// with the caption and user name as updated above.
void TEntryFields::ApplyTo(TZmbNetItem& Item) const
{
    if (FTitle.Given())
        Item.Caption = FTitle.Value;
    if (FUser.Given())
        Item.UserName = FUser.Value;
    if (FPasswordValue)
        Item.Password = *FPasswordValue;
    if (FLink.Given())
        Item.Hyperlink = FLink.Value;
    if (FEmail.Given())
        Item.Email = FEmail.Value;
    Item.Comments = AppliedComments(Item.Comments, Item.Caption, Item.UserName);
}

void TEntryFields::ApplyTo(TZmbBankItem& Item) const
{
    if (FBank.Given())
        Item.BankName = FBank.Value;
    if (FAccount.Given())
        Item.Account = FAccount.Value;
    if (FType.Given())
        Item.AccType = FType.Value;
    if (FHolder.Given())
        Item.UserName = FHolder.Value;
    if (FPasswordValue)
        Item.Password = *FPasswordValue;
    // For a bank entry, the bank name and holder label the one-time setting.
    Item.Comments = AppliedComments(Item.Comments, Item.BankName, Item.UserName);
}

// A note's body is stored in its Comments field; the otp options never reach notes because Prepare
// refuses them.
void TEntryFields::ApplyTo(TZmbCommItem& Item) const
{
    if (FTitle.Given())
        Item.Caption = FTitle.Value;
    if (FBodyValue)
        Item.Comments = *FBodyValue;
}

void TEntryFields::ReadPromptedPassword(TZembraType Kind)
{
    if (!FPrompt)
        return;
    TSecretString password = ReadNewPassword(std::string("Password of the ") + KindName(Kind) + " entry: ");
    // A prompted password gets the same width check as --password.
    CheckFieldText("the entry's password", password.str(), PasswordField(Kind), true);
    FPasswordValue = std::move(password);
}

void TEntryFields::ReadPromptedOtp(TZembraType Kind)
{
    if (!FOtpPrompt)
        return;
    std::optional<TSecretString> typed = ReadSecretLine(std::string("One-time setting of the ") + KindName(Kind) +
                                                        " entry (otpauth:// URI or base32 secret): ");
    // ReadSecretLine gives no value when standard input has ended.
    if (!typed)
        RaiseUsage("--otp-prompt: no one-time setting given (standard input has ended)");
    // Refused here, before anything is written; the label does not change what is valid.
    try {
        // The converted URI is used only for validation here. The typed text is kept, and ApplyTo
        // converts it again with the entry's labels.
        const TSecretString uri = OtpUriFromInput(typed->str(), std::string(), std::string());
        CheckStorableText("the one-time setting", uri.str(), true);
    } catch (const EOtpUriError& e) {
        RaiseUsage("--otp-prompt: " + e.Message());
    }
    FOtpInput = std::move(*typed);
}

TSecretString TEntryFields::GeneratePassword() const
{
    // Starts from the options-file generator; --kinds replaces its character kinds, and --length
    // switches it to a fixed length.
    TPwdGenerator gen = ConfiguredGenerator();
    if (!FKinds.empty())
        gen.SetCharKinds(ParseCharKinds(FKinds, "--kinds"));
    if (FLength > 0) {
        gen.SetLenMode(plFixed);
        gen.SetLenFixed(FLength);
    }
    // The options file allows up to 100 characters; an entry's field holds fewer.
    if (gen.LenFixed() > kMaxEntryPasswordBytes)
        gen.SetLenFixed(kMaxEntryPasswordBytes);
    // The range's upper bound is clamped just as the fixed length is; for example, a fixed length
    // of 40 from the options file becomes 30.
    if (gen.LenRangeMax() > kMaxEntryPasswordBytes)
        gen.SetLenRangeMax(kMaxEntryPasswordBytes);
    return TSecretString(gen.Generate());
}

TAttachData AttachmentHeader(const std::string& Path, const std::string& Name)
{
    TAttachData data;
    // The file's base name is used unless Name is given, and the result must fit AttachRec::kName.
    data.Name = Name.empty() ? BaseName(Path) : Name;
    CheckFieldText("the attachment name \"" + data.Name + "\"", data.Name, AttachRec::kName);
    return data;
}

TAttachData ReadAttachmentFile(const std::string& Path, const std::string& Name)
{
    TAttachData data = AttachmentHeader(Path, Name);
    // The read is capped at the int32 maximum, so the size always fits the cast below.
    data.Bin = ReadWholeFile(Path, kMaxAttachmentBytes);
    data.Size = static_cast<int32_t>(data.Bin.size());
    return data;
}
