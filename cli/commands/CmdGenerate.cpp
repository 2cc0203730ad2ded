// generate [--length N | --min A --max B] [--kinds upper,lower,digit,space,symbol] [--count N]
#include "boxdata/ZembraTypes.h"
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/GeneratorOptions.h"
#include "services/GenPwd.h"

#include <iostream>
#include <memory>

namespace {

// Length, Min and Max stay 0 when not given. RunGenerate decides between a fixed length and a
// range from the parser's option counts, not from these values.
struct TGenerateOptions {
    int Length = 0;
    int Min = 0;
    int Max = 0;
    std::vector<std::string> Kinds;
    int Count = 1;
};

int RunGenerate(const TGenerateOptions& O, bool LengthGiven, bool RangeGiven)
{
    TPwdGenerator gen;
    // With no --kinds, the generator keeps its default kinds (upper, lower and digit, as the
    // footer states).
    if (!O.Kinds.empty())
        gen.SetCharKinds(ParseCharKinds(O.Kinds, "--kinds"));
    if (LengthGiven) {
        gen.SetLenMode(plFixed);
        gen.SetLenFixed(O.Length);
    } else if (RangeGiven) {
        // The parser ensures --min and --max come together, but not their order, so the order is
        // checked here.
        if (O.Min > O.Max)
            RaiseUsage("--min must not be larger than --max");
        gen.SetLenMode(plRange);
        gen.SetLenRangeMax(O.Max);
        gen.SetLenRangeMin(O.Min);
    }
    // Count is at least 1 because of the range check on --count. Each password is held in a
    // TSecretString only while it is printed.
    for (int i = 0; i < O.Count; ++i) {
        TSecretString pwd(gen.Generate());
        std::cout << pwd.str() << '\n';
    }
    return ecSuccess;
}

} // namespace

void AddGenerateCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TGenerateOptions>();
    CLI::App* c = App.add_subcommand("generate", "Print random passwords");
    auto* len = c->add_option("--length", o->Length, "Fixed length")->check(CLI::Range(1, 100));
    auto* mn = c->add_option("--min", o->Min, "Shortest length of a range")->check(CLI::Range(1, 100));
    auto* mx = c->add_option("--max", o->Max, "Longest length of a range")->check(CLI::Range(1, 100));
    // --min and --max each require the other, and --length excludes both, so at most one length
    // mode reaches RunGenerate.
    mn->needs(mx);
    mx->needs(mn);
    len->excludes(mn);
    len->excludes(mx);
    c->add_option("--kinds", o->Kinds, "Character kinds, comma-separated: upper,lower,digit,space,symbol")
        ->delimiter(',');
    c->add_option("--count", o->Count, "How many passwords")->check(CLI::Range(1, 10000));
    c->footer("Default: upper, lower and digit, 5 to 8 characters.\n"
              "Each character is drawn independently from the chosen kinds with the system's cryptographic source.");
    // The count of mn alone tells whether a range was given, because mx cannot appear without it.
    Table.Add(c, [o, len, mn] { return RunGenerate(*o, len->count() > 0, mn->count() > 0); });
}
