// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The line that ends a run of busroll whose action did not change every
// function: how many of how many, and the first failure's reason.
#include "platform/linux/write_report.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WriteReportTest, HowManyOfHowManyAndWhy) {
    const struct Case {
        ConfigWriteTally writes;
        const char* line;
    } cases[] = {
        {{7, 0, false, 0}, ""},
        {{0, 0, false, 0}, ""},
        {{7, 7, true, 0},
         "busroll: the Command registers of 7 of 7 functions were not changed: changing them "
         "needs root\n"},
        {{7, 3, false, EPERM},
         "busroll: the Command registers of 3 of 7 functions were not changed: Operation not "
         "permitted\n"},
        {{7, 1, false, EROFS},
         "busroll: the Command register of 1 of 7 functions was not changed: Read-only file "
         "system\n"},
        {{1, 1, false, EACCES},
         "busroll: the Command register of 1 of 1 function was not changed: Permission denied\n"},
        {{2, 2, false, 0},
         "busroll: the Command registers of 2 of 2 functions were not changed: the configuration "
         "write failed\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnchangedRegistersLine(c.writes), c.line)
            << c.writes.failed << " of " << c.writes.tried;
    }
}

}  // namespace
