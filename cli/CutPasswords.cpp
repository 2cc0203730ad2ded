#include "cli/CutPasswords.h"

#include "boxdata/OtpLine.h"

namespace {

std::string MaskOtpLine(std::string Comments)
{
    if (const auto line = FindOtpLine(Comments)) {
        const std::size_t scheme = Comments.find("://", line->Begin) + 3; // the line starts with otpauth://
        for (std::size_t i = scheme; i < line->End; ++i)
            Comments[i] = '*';
    }
    return Comments;
}

} // namespace

std::string ShownComments(std::string_view Comments, bool ShowPasswords)
{
    return MaskOtpLine(ShowPasswords ? std::string(Comments) : MaskCutPasswords(Comments));
}
