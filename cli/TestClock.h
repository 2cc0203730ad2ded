// For the tool's tests only: ZEMBRIX_TEST_NOW=SECONDS (a Unix time) makes the first one-time code
// the tool computes be that of that time; the clock then runs on at the real pace, so a watch
// still sees its codes change. Never set it for real use: the codes would be wrong.
#pragma once

// Reads the variable once at start and sets the clock of boxdata/OtpCode.h from it; nothing when
// it is unset. A value that is no whole number is ignored with a warning. Never raises.
void UseTestClockFromEnvironment();
