#include "cli/CutPasswords.h"

std::string ShownComments(std::string_view Comments, bool ShowPasswords)
{
    return ShowPasswords ? std::string(Comments) : MaskCutPasswords(Comments);
}
