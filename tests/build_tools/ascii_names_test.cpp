// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Names made ASCII as docs/ids-file.md lists it: the letters of Latin-1 and
// Latin Extended-A, the signs of its table, and the refusals.
#include "build_tools/ascii_names.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The expected text is often longer than the character it stands for: U+00DF gives two letters and
// U+2122 the four characters "(TM)". A soft hyphen is not dropped but becomes a visible '-'. Plain
// ASCII, punctuation included, has to come through unchanged.
TEST(AsciiNamesTest, LettersAndSignsBecomeTheirAsciiForms) {
    struct Case {
        const char* utf8;
        const char* ascii;
    } const cases[] = {
        {"Hilscher Gesellschaft f\u00fcr Systemautomation mbH", "Hilscher Gesellschaft fur Systemautomation mbH"},
        {"HD 7970 IceQ X\u00b2", "HD 7970 IceQ X2"},
        {"\u00b9\u00b3", "13"},
        {"plain ASCII ~!#%&*()", "plain ASCII ~!#%&*()"},
        // The ends of the two letter blocks, and letters inside them.
        {"\u00c0\u00ff", "Ay"},
        {"\u0100\u017f", "As"},
        {"\u00c5ngstr\u00f6m \u00c9cole na\u00efve", "Angstrom Ecole naive"},
        {"\u0141\u00f3d\u017a \u0160koda \u0150r\u0171", "Lodz Skoda Oru"},
        {"Stra\u00dfe \u00c6ro \u00e6 \u0152uvre \u0153", "Strasse AEro ae OEuvre oe"},
        {"\u0132\u0133 \u00de\u00fe \u00d0\u00f0 \u0110\u0111 \u0126\u0127", "IJij Thth Dd Dd Hh"},
        {"\u0131\u0138\u013f\u0140\u0149\u014a\u014b\u0166\u0167", "ikLlnNnTt"},
        {"2\u00d73 6\u00f72", "2x3 6/2"},
        // The signs of the table.
        {"a\u00a0b", "a b"},
        {"\u00a1\u00a2\u00a3\u00a5\u00a6", "!cLY|"},
        {"\u00a9 \u00ae \u2122", "(C) (R) (TM)"},
        {"\u00ab\u00bb \u00bc\u00bd\u00be", "<<>> 1/41/23/4"},
        {"soft\u00adhyphen 5\u00b0 \u00b1", "soft-hyphen 5o +-"},
        {"\u00b5s \u00b7 \u00bf", "us . ?"},
        {"a\u2010b\u2011c\u2012d\u2013e\u2014f", "a-b-c-d-e-f"},
        {"\u2018x\u2019 \u201cy\u201d \u2026", "'x' \"y\" ..."},
    };
    for (const Case& c : cases) {
        // Fresh strings for each case, so that nothing left by one conversion can make the next
        // one pass.
        std::string ascii, problem;
        EXPECT_TRUE(AsciiText(c.utf8, ascii, problem)) << c.utf8 << ": " << problem;
        EXPECT_EQ(ascii, c.ascii) << c.utf8;
    }
}

// The reason names the first offender only: two characters without an ASCII form give U+65E5, the
// first of them. For a broken UTF-8 sequence it is the lead byte that is named, not the byte where
// the sequence goes wrong: C3h followed by 'x' reports C3h.
TEST(AsciiNamesTest, WhatHasNoAsciiFormIsRefusedWithItsReason) {
    struct Case {
        // A std::string and not a char pointer, because one case holds a NUL inside the text; its
        // length of 5 is given so that the text does not end there.
        std::string utf8;
        const char* problem;
    } const cases[] = {
        {"\x1b[1m", "the control character 1Bh"},
        {"a\tb", "the control character 09h"},
        {"name\r", "the control character 0Dh"},
        {"bell\a", "the control character 07h"},
        {std::string("nul\0x", 5), "the control character 00h"},
        {"del\x7f", "the control character 7Fh"},
        {"US$ 5", "a '$', which ends a DOS text"},
        {"5 \u20ac", "the character U+20AC, which has no ASCII form"},
        {"\u00a4", "the character U+00A4, which has no ASCII form"},
        {"\u0180", "the character U+0180, which has no ASCII form"},  // past Latin Extended-A
        {"\u65e5\u672c", "the character U+65E5, which has no ASCII form"},
        {"f\xfcr", "the byte FCh, which is not UTF-8"},                 // Latin-1, not UTF-8
        {"\xc0\xaf", "the byte C0h, which is not UTF-8"},               // an overlong '/'
        {"\xe0\x80\xaf", "the byte E0h, which is not UTF-8"},           // another overlong one
        {"\xed\xa0\x80", "the byte EDh, which is not UTF-8"},           // a surrogate
        {"\xf4\x90\x80\x80", "the byte F4h, which is not UTF-8"},       // past U+10FFFF
        {"end \xc3", "the byte C3h, which is not UTF-8"},               // cut short
        {"\xc3x", "the byte C3h, which is not UTF-8"},
        {"\xbc", "the byte BCh, which is not UTF-8"},                   // a lone continuation
    };
    for (const Case& c : cases) {
        std::string ascii, problem;
        EXPECT_FALSE(AsciiText(c.utf8, ascii, problem)) << c.utf8;
        EXPECT_EQ(problem, c.problem) << c.utf8;
    }
}

// Reads a list that must parse, so that a refusal in the tests below comes from MakeNamesAscii and
// not from the reader. It uses EXPECT_TRUE because the ASSERT macros return without a value and do
// not compile in a function that returns one.
PciIdsList Read(const std::string& text) {
    std::istringstream in(text);
    PciIdsList list;
    std::string problem;
    EXPECT_TRUE(ReadPciIds(in, "x.ids", list, problem)) << problem;
    return list;
}

TEST(AsciiNamesTest, EveryNameAndTheVersionIsCheckedWithItsLine) {
    const std::string head = "#\tVersion: 2099.01.02\n";
    struct Case {
        std::string text;
        const char* problem;  // "" when it passes
    } const cases[] = {
        {head + "1234  Ven\xc3\xa9\n\t0001  Dev\n\t\t1234 0002  Sub\n", ""},
        {head + "1234  Vendor\x1b\n", "x.ids:2: a name with the control character 1Bh"},
        {head + "1234  Vendor\n\t0001  De\tvice\n", "x.ids:3: a name with the control character 09h"},
        {head + "1234  Vendor\n\t0001  Device\n\n\t\t1234 0002  Sub$\n",
         "x.ids:5: a name with a '$', which ends a DOS text"},
        {head + "1234  Vendor\r\n", "x.ids:2: a name with the control character 0Dh"},
        {head + "1234  \n", "x.ids:2: an empty name"},
        {head + "1234  " + std::string(256, 'n') + "\n", "x.ids:2: a name of 256 bytes, more than 255"},
        // 255 bytes in the ASCII form: 127 two-letter forms and one more.
        {head + "1234  " + [] { std::string s; for (int i = 0; i < 127; ++i) s += "\u00df"; return s; }() + "x\n", ""},
        {head + "1234  " + [] { std::string s; for (int i = 0; i < 128; ++i) s += "\u00df"; return s; }() + "\n",
         "x.ids:2: a name of 256 bytes, more than 255"},
        {"#\tVersion: 2099\x07\n1234  V\n", "x.ids:1: a version with the control character 07h"},
        {"#\tVersion: \n1234  V\n", "x.ids:1: an empty version"},
    };
    for (const Case& c : cases) {
        PciIdsList list = Read(c.text);
        std::string problem;
        // An empty expected problem means that the call must succeed; the next check then also
        // requires that it left `problem` empty.
        EXPECT_EQ(MakeNamesAscii(list, "x.ids", problem), c.problem[0] == '\0') << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
    // The loop looks only at the result and the problem. The first case is run again to see that
    // the names in the list itself are replaced: the two bytes C3h A9h become one 'e'.
    PciIdsList list = Read(cases[0].text);
    std::string problem;
    ASSERT_TRUE(MakeNamesAscii(list, "x.ids", problem));
    EXPECT_EQ(list.vendors.at(0x1234).name.text, "Vene");
}

TEST(AsciiNamesTest, TheVersionIsCutToFifteenCharacters) {
    PciIdsList list = Read("#\tVersion: 2099.01.02 and r\u00e9vision 7\n1234  V\n");
    std::string problem;
    ASSERT_TRUE(MakeNamesAscii(list, "x.ids", problem)) << problem;
    EXPECT_EQ(list.version.text, "2099.01.02 and ");
}

}  // namespace
