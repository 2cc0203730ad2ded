// totp FILE ENTRY [--watch] [--json]
// The current one-time code of an entry. A hotp entry's code is taken from its counter, which is
// stored one higher before the code is printed. --watch prints each new totp code until Ctrl-C;
// the box is closed while it waits, so the desktop program can open it meanwhile.
#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/EntryCodes.h"
#include "cli/EntryLookup.h"
#include "cli/PasswordInput.h"
#include "transfer/FolderTree.h"

#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>

namespace {

struct TTotpOptions {
    std::string File;
    std::string Entry;
    bool Watch = false;
    bool Json = false;
};

void PrintCode(const TOtpCode& Code, TOtpKind Kind, int64_t Now, bool Json, bool OneLine)
{
    if (Json) {
        const TJson j = CodeJson(Code, Kind, Now);
        if (OneLine)
            std::cout << j.dump() << '\n'; // a line per code, so a reader can take them as they come
        else
            PrintJson(std::cout, j);
    } else if (Kind == okTotp) {
        std::cout << Code.Code << "  " << OtpSecondsLeft(Code, Now) << " s left\n";
    } else {
        std::cout << Code.Code << '\n';
    }
    std::cout << std::flush;
}

// SIGINT, SIGTERM and SIGHUP are blocked while codes are watched and taken by the waits, so the
// watch ends between two codes, cleanly, with the secret wiped.
class TWatchSignals {
public:
    TWatchSignals()
    {
        sigemptyset(&FSet);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&FSet, sig);
        sigprocmask(SIG_BLOCK, &FSet, &FOld);
    }
    ~TWatchSignals()
    {
        const timespec none{0, 0};
        while (sigtimedwait(&FSet, nullptr, &none) > 0) {
        }
        sigprocmask(SIG_SETMASK, &FOld, nullptr);
    }
    TWatchSignals(const TWatchSignals&) = delete;
    TWatchSignals& operator=(const TWatchSignals&) = delete;

    // Waits up to Millis milliseconds (less when another signal wakes it); false when one of the
    // three came.
    bool Wait(long Millis)
    {
        const timespec wait{Millis / 1000, (Millis % 1000) * 1000000};
        return sigtimedwait(&FSet, nullptr, &wait) <= 0;
    }

private:
    sigset_t FSet;
    sigset_t FOld;
};

// Prints the code of each time step as it starts. OtpClockNow counts whole seconds, so the wait
// sleeps through all but the last second of a code and then looks often enough to start the next
// one on time.
void Watch(const TOtpSetting& Setting, bool Json)
{
    TWatchSignals signals;
    int64_t now = OtpClockNow();
    for (;;) {
        const TOtpCode code = OtpCodeAt(Setting, now);
        PrintCode(code, Setting.Kind, now, Json, true);
        for (now = OtpClockNow(); now < code.ValidUntil; now = OtpClockNow()) {
            const int64_t left = code.ValidUntil - now;
            if (!signals.Wait(left > 1 ? (left - 1) * 1000 : 100))
                return;
        }
    }
}

int RunTotp(const TTotpOptions& O)
{
    TOtpSetting watched;
    {
        TBoxSession session(O.File, opRead);
        TDbFileMgr& box = session.Box();
        const TEntryRef ref = ResolveEntry(box, TFolderTree(box), O.Entry, O.File);
        if (O.Watch) {
            watched = EntrySetting(session, ref, O.Entry);
            if (watched.Kind == okHotp)
                RaiseUsage("totp: --watch needs a totp entry; " + O.Entry +
                           " has a hotp setting, whose code changes only when it is used");
        } else {
            TOtpKind kind = okTotp;
            const TOtpCode code = TakeEntryCode(session, ref, O.Entry, kind);
            PrintCode(code, kind, OtpClockNow(), O.Json, false);
            return ecSuccess;
        }
    }
    Watch(watched, O.Json);
    if (StdoutIsTerminal() && !O.Json)
        std::cerr << '\n'; // after the ^C the terminal echoed
    return ecSuccess;
}

} // namespace

void AddTotpCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TTotpOptions>();
    CLI::App* c = App.add_subcommand("totp", "Print the current one-time code of an entry (totp or hotp)");
    c->add_option("FILE", o->File, "The box")->required();
    c->add_option("ENTRY", o->Entry, "A web or bank entry: KIND:ID, FOLDER/TITLE or a unique title")->required();
    c->add_flag("--watch", o->Watch, "Print each new code as its time step starts, until Ctrl-C (totp only)");
    c->add_flag("--json", o->Json,
                "Print JSON: kind, code, valid_until (Unix seconds), valid_until_iso, seconds_left; with --watch "
                "one object per line");
    c->footer("The setting is the otpauth:// line of the entry's comments (edit --otp-prompt sets it). A totp code\n"
              "is printed with the seconds it has left. A hotp code advances the entry's counter: the next\n"
              "counter is stored first, and the code is printed only once it is. Ctrl-C ends --watch with exit 0.\n"
              "Exit 1 when the entry has no one-time setting or a malformed one (the message names the fault).");
    Table.Add(c, [o] { return RunTotp(*o); }, &o->File);
}
