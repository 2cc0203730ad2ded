/*
 * Masks cut passwords unless ShowPasswords, then always masks the one-time setting lines.
 */
#include "cli/CutPasswords.h"

#include "boxdata/OtpLine.h"

std::string ShownComments(std::string_view Comments, bool ShowPasswords)
{
    return MaskOtpLines(ShowPasswords ? std::string(Comments) : MaskCutPasswords(Comments));
}
