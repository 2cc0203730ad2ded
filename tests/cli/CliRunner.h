// Runs zembrix-cli as a subprocess: arguments, bytes for its standard input, and what it printed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TCliResult {
    int Code = -1;
    std::string Out;
    std::string Err;
    long PeakKiB = 0; // the most memory the process held (its maximum resident set)
};

// Standard input is a pipe carrying Input, then closed. With AddressSpace, the tool's address
// space is limited to that many bytes (RLIMIT_AS), so that a reading which would take more
// memory fails instead of swapping; the tool is never built with the sanitizers, whose shadow
// memory would not fit.
TCliResult RunCli(const std::vector<std::string>& Args, const std::string& Input = std::string(),
                  uint64_t AddressSpace = 0);
// The same for another program (a peer the tests compare with), by its full path.
TCliResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const std::string& Input = std::string(), uint64_t AddressSpace = 0);

// Standard input, output and error on one pseudo-terminal. Each answer is typed once the output
// so far ends with its prompt (after AtPrompt, when set, has run); Out is everything the
// terminal showed.
struct TPtyExchange {
    std::string Prompt;
    std::string Typed;
    std::function<void()> AtPrompt = nullptr;
};
TCliResult RunCliOnTerminal(const std::vector<std::string>& Args, const std::vector<TPtyExchange>& Script);
// The same for another program, by its full path (the terminal is its controlling terminal).
TCliResult RunProgramOnTerminal(const std::string& Program, const std::vector<std::string>& Args,
                                 const std::vector<TPtyExchange>& Script);
// The process RunCliOnTerminal runs now (for an AtPrompt that looks at it); 0 outside a run.
int TerminalCliPid();

// Whole files as bytes, and text split into lines without their line breaks.
std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Data);
std::vector<std::string> Lines(const std::string& Text);
