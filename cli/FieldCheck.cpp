/*
 * Turns a text measurement into a usage error. Each check hands its byte limit to MeasureText, and
 * any state other than tfFits raises through RaiseUsage with FitMessage's wording, which respects
 * Secret.
 */
#include "cli/FieldCheck.h"

#include "cli/CliError.h"

#include <limits>

void CheckStorableText(const std::string& What, std::string_view Text, bool Secret)
{
    CheckTextBytes(What, Text, std::numeric_limits<std::size_t>::max(), Secret);
}

void CheckTextBytes(const std::string& What, std::string_view Text, std::size_t MaxBytes, bool Secret)
{
    const TTextFit fit = MeasureText(Text, MaxBytes);
    if (fit.State != tfFits)
        RaiseUsage(FitMessage(What, fit, Secret));
}

void CheckFieldText(const std::string& What, std::string_view Text, TStoredText Field, bool Secret)
{
    CheckTextBytes(What, Text, FieldMaxBytes(Field), Secret);
}
