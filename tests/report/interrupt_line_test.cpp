// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The IRQ column: the register value as read, its failure sentinel included.
#include "report/interrupt_line.h"

#include <gtest/gtest.h>

namespace {

TEST(InterruptLineTextTest, ValuesAsReadAndTheFailedRead) {
    struct Case {
        uint16_t line;
        const char* text;
    } const cases[] = {
        {0x0000, "--"}, {0x00FF, "**"}, {0xFFFF, "**"},  // none, unconnected, failed read
        {0x0001, " 1"}, {0x0009, " 9"}, {0x000A, "10"},  {0x0063, "99"},
        {0x0064, "100"}, {0x00FE, "254"},                // three digits take three columns
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(InterruptLineText(c.line), c.text) << std::hex << c.line;
    }
}

}  // namespace
