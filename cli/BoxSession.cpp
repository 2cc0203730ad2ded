/*
 * Checks, unlocks and opens a password box for one command on the shared DbFileMgr, and lets an
 * interactive session lend its password to later commands. GHeld is the state shared across calls:
 * HoldSessionBox fills it, ReleaseSessionBox wipes the password, and CheckBoxPath and
 * ReadPasswordLine consult it. TBoxSession::Open runs its steps in order: file checks, the
 * read-only check for writes, the password, the announcement, then OpenDatabase; the destructor
 * closes the database. Update and Rewrite wrap writes so signals wait until the change is
 * finished.
 */
#include "cli/BoxSession.h"

#include "boxdata/BoxScan.h"
#include "cli/CliError.h"
#include "cli/PasswordInput.h"
#include "cli/SignalHold.h"
#include "platform/FilePaths.h"
#include "dataproc/UpdateBracket.h"
#include "storage/NorkError.h"

#include <iostream>
#include <sys/stat.h>

namespace {

// Held, not FileName, decides whether a session holds the box: ReleaseSessionBox leaves FileName
// as it was.
struct THeldBox {
    std::string FileName;
    TSecretString Password;
    bool Held = false;
};
THeldBox GHeld;

} // namespace

void HoldSessionBox(const std::string& FileName, const TSecretString& Password)
{
    GHeld.FileName = FileName;
    GHeld.Password = Password;
    GHeld.Held = true;
}

void ReleaseSessionBox()
{
    // An empty TSecretString replaces the password, and Held false makes HeldSessionPassword
    // answer nullptr even for the same name.
    GHeld.Password = TSecretString();
    GHeld.Held = false;
}

const TSecretString* HeldSessionPassword(const std::string& FileName)
{
    return GHeld.Held && FileName == GHeld.FileName ? &GHeld.Password : nullptr;
}

void RaiseOpenElsewhere(const std::string& FileName)
{
    // RaiseFileError never returns, so when OpenFileLockFolderTrusted answers false the folder
    // message replaces the in-use one.
    if (!OpenFileLockFolderTrusted())
        RaiseFileError(ecFileFault, FileName,
                       "the folder " + OpenFileLockFolder() +
                           ", where Zembrix programs mark the boxes they have open, is not a private folder of yours "
                           "(another user may have made it); remove it or set XDG_RUNTIME_DIR");
    RaiseFileError(ecFileFault, FileName,
                   "the box is open in another Zembrix program (the desktop program or zembrix-cli); close it there first");
}

void CheckBoxPath(const std::string& FileName)
{
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0)
        RaiseFileError(ecFileFault, FileName, "no such file");
    if (!S_ISREG(st.st_mode))
        RaiseFileError(ecFileFault, FileName, "not a password box (not a regular file)");
    // A session's own announcement does not count: its commands run on the box it holds.
    if (!(GHeld.Held && FileName == GHeld.FileName) && IsFileOpenedElsewhere(FileName))
        RaiseOpenElsewhere(FileName);
}

void CheckBoxFile(const std::string& FileName)
{
    CheckBoxPath(FileName);
    bool valid = false;
    try {
        // An exception from IsValidFile means a file too damaged to judge and gets the damage
        // hint; a plain false gets the shorter message.
        valid = DbFileMgr.IsValidFile(FileName);
    } catch (const std::exception& e) {
        RaiseFileError(ecFileFault, FileName,
                       std::string("not a password box or damaged: ") + e.what() + kDamageHint);
    }
    if (!valid)
        RaiseFileError(ecFileFault, FileName, "not a password box");
}

TSecretString ReadPasswordLine(const std::string& FileName)
{
    // A held session password is returned before any prompt, so commands inside a session read no
    // input for it.
    if (const TSecretString* held = HeldSessionPassword(FileName))
        return *held;
    std::optional<TSecretString> typed = ReadSecretLine("Password for " + FileName + ": ");
    if (typed)
        return std::move(*typed);
    // An ended input is no password typed, not a wrong one; a box without a password still
    // opens (its check takes any text).
    bool needsPassword = true;
    try {
        // If GetCheckPassword fails, needsPassword stays true and the ended input becomes a usage
        // error.
        needsPassword = DbFileMgr.GetCheckPassword(FileName);
    } catch (const std::exception&) {
    }
    if (needsPassword && StdinIsTerminal())
        std::cerr << '\n'; // Ctrl-D left the cursor after the prompt
    if (needsPassword)
        RaiseUsage(FileName + ": no password given (standard input has ended)");
    return TSecretString();
}

void RaiseWrongPassword(const std::string& FileName)
{
    std::string question, answer;
    bool hasQuestion = false;
    try {
        // GetPwdQuestion only decides which message is raised; the question and answer it fills
        // are not used.
        hasQuestion = DbFileMgr.GetPwdQuestion(FileName, question, answer);
    } catch (const std::exception&) {
        // The wrong password is the message; a failure here only loses the hint.
    }
    RaiseFileError(ecRejected, FileName,
                   hasQuestion ? "wrong password (a recovery question is set: zembrix-cli recover " + FileName + ")"
                               : "wrong password");
}

TSecretString ReadLoginPassword(const std::string& FileName)
{
    TSecretString password = ReadPasswordLine(FileName);
    if (DbFileMgr.CheckPassword(FileName, password))
        return password;
    // CheckPassword answers false for any error too. A box that cannot even be opened with the
    // empty password to see whether it needs one is damaged, whatever was typed.
    if (!DbFileMgr.GetCheckPassword(FileName)) {
        std::string reason = "its head cannot be read";
        try {
            // OpenDatabase is tried only for its error text: when it succeeds the default reason
            // stays, and CloseDatabase runs either way.
            DbFileMgr.OpenDatabase(FileName, password);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        DbFileMgr.CloseDatabase();
        RaiseFileError(ecFileFault, FileName, "the box cannot be opened, it may be damaged: " + reason + kDamageHint);
    }
    RaiseWrongPassword(FileName);
}

void ScanBoxFile(const std::string& FileName, const std::function<void()>& Body)
{
    try {
        Body();
    } catch (const EWrongPassword&) {
        RaiseWrongPassword(FileName);
    } catch (const ENorkError& e) {
        RaiseFileError(ecFileFault, FileName, std::string("not a password box: ") + e.what());
    }
}

std::vector<std::string> VerifyBox(const std::string& FileName, const TSecretString& Password)
{
    std::vector<std::string> problems;
    ScanBoxFile(FileName, [&] { problems = DbFileMgr.Verify(FileName, Password); });
    return problems;
}

TBoxSession::TBoxSession(const std::string& FileName, TOpenPurpose Purpose) : FFileName(FileName)
{
    Open(Purpose, nullptr);
}

TBoxSession::TBoxSession(const std::string& FileName, TOpenPurpose Purpose, const TSecretString& Password)
    : FFileName(FileName)
{
    Open(Purpose, &Password);
}

void TBoxSession::Open(TOpenPurpose Purpose, const TSecretString* Password)
{
    const std::string& FileName = FFileName;
    CheckBoxFile(FileName);
    // A read-only file is refused before the password is asked, so a write never prompts in vain.
    if (Purpose == opWrite && IsFileReadOnly(FileName))
        RaiseFileError(ecFileFault, FileName, "the file is read-only");
    if (Password == nullptr)
        FPassword = ReadLoginPassword(FileName);
    else if (DbFileMgr.CheckPassword(FileName, *Password))
        FPassword = *Password;
    else
        RaiseWrongPassword(FileName);
    // A failed announcement only warns; the command goes on with the box unannounced.
    if (!FMarker.Announce(FileName))
        std::cerr << "zembrix-cli: warning: cannot announce the open box in " << OpenFileLockFolder()
                  << "; the desktop program will not see that it is in use\n";
    try {
        DbFileMgr.OpenDatabase(FileName, FPassword);
    } catch (const std::exception& e) {
        try {
            // The close is attempted and its own failure ignored, so the user sees why the open
            // failed rather than why the close did.
            DbFileMgr.CloseDatabase();
        } catch (const std::exception&) {
        }
        RaiseFileError(ecFileFault, FileName,
                       std::string("the box cannot be opened, it may be damaged: ") + e.what() + kDamageHint);
    }
}

TBoxSession::~TBoxSession()
{
    try {
        // Errors are printed, not thrown, since an exception leaving a destructor would end the
        // program.
        DbFileMgr.CloseDatabase();
    } catch (const std::exception& e) {
        std::cerr << "zembrix-cli: " << FFileName << ": error while closing: " << e.what() << '\n';
    }
}

void TBoxSession::Update(const std::function<void()>& Body)
{
    {
        TSignalHold hold;
        // Locals are destroyed in reverse order, so the bracket finishes while signals are still
        // held; the interrupt check runs only once both are gone.
        TUpdateBracket bracket(DbFileMgr);
        Body();
    }
    RaiseIfInterrupted(FFileName);
}

void TBoxSession::Rewrite(const std::function<void()>& Body)
{
    {
        TSignalHold hold;
        try {
            Body();
        } catch (...) {
            FMarker.Announce(FFileName); // the rebuild may have replaced the file before it failed
            throw;
        }
        FMarker.Announce(FFileName);
    }
    RaiseIfInterrupted(FFileName);
}

std::string BoxCompression(TBoxSession& Session)
{
    return Session.Box().CompressAlgoName();
}
