// The output filter of busroll on Linux: LF line ends, and Shift-JIS text
// in the locale's encoding through iconv.
#include "platform/linux/locale_output.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// "このマシンでは PCI BIOS" in Shift-JIS, then a line end.
const std::string kShiftJis =
    "\x82\xb1\x82\xcc\x83\x7d\x83\x56\x83\x93\x82\xc5\x82\xcd PCI BIOS\r\n";
const std::string kUtf8 = "\u3053\u306e\u30de\u30b7\u30f3\u3067\u306f PCI BIOS\n";

std::string ConvertWhole(const char* codeset, const std::string& bytes) {
    LocaleOutput output(codeset);
    return output.Convert(bytes) + output.Finish();
}

TEST(LocaleOutputTest, LineEndsAndJapaneseText) {
    const struct Case {
        const char* codeset;
        std::string in, out;
    } cases[] = {
        {"UTF-8", "PCI BIOS Version 2.10,\r\n\r\nBus\r\n", "PCI BIOS Version 2.10,\n\nBus\n"},
        {"UTF-8", "a\rb\r\r\n", "a\rb\r\n"},  // only a CR before an LF goes
        {"UTF-8", kShiftJis, kUtf8},
        {"EUC-JP", kShiftJis, "\xa4\xb3\xa4\xce\xa5\xde\xa5\xb7\xa5\xf3\xa4\xc7\xa4\xcf PCI BIOS\n"},
        {"SHIFT_JIS", kShiftJis, kShiftJis.substr(0, kShiftJis.size() - 2) + "\n"},
        // half-width katakana "ｶﾅ" and the full stop
        {"UTF-8", "\xb6\xc5\x81\x42\r\n", "\uff76\uff85\u3002\n"},
        // the C locale's ASCII cannot hold the characters
        {"ANSI_X3.4-1968", kShiftJis, "??????? PCI BIOS\n"},
        {"NO-SUCH-CODESET", "\x82\xb1 x\r\n", "? x\n"},
        // bytes that are no Shift-JIS character
        {"UTF-8", "\xff\xa0!\x82\r\n", "?" "?!?\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertWhole(c.codeset, c.in), c.out) << c.codeset << ": " << c.in;
    }
}

TEST(LocaleOutputTest, CharactersAndLineEndsSplitBetweenBlocksComeOutWhole) {
    const std::string whole = "x\r\n" + kShiftJis;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        LocaleOutput output("UTF-8");
        std::string out = output.Convert(whole.substr(0, cut));
        out += output.Convert(whole.substr(cut));
        out += output.Finish();
        EXPECT_EQ(out, "x\n" + kUtf8) << "cut at " << cut;
    }
}

TEST(LocaleOutputTest, HeldBytesComeOutAtTheEnd) {
    const struct Case {
        std::string in, out;
    } cases[] = {
        {"ab\r", "ab\r"},
        {"ab\x82", "ab?"},
    };
    for (const Case& c : cases) {
        LocaleOutput output("UTF-8");
        const std::string first = output.Convert(c.in);
        EXPECT_EQ(first, "ab");
        EXPECT_EQ(first + output.Finish(), c.out);
    }
}

// ASCII output loads no locale; the locale's encoding is the one in force
// when the first Shift-JIS byte comes.
TEST(LocaleOutputTest, TheLocaleIsLoadedOnlyForJapaneseText) {
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before == nullptr ? "" : before;
    std::setlocale(LC_CTYPE, "C");
    setenv("LC_ALL", "C", 1);
    LocaleOutput output;
    EXPECT_EQ(output.Convert("PCI BIOS\r\n"), "PCI BIOS\n");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(output.Convert(kShiftJis) + output.Finish(), kUtf8);
    EXPECT_STRNE(std::setlocale(LC_CTYPE, nullptr), "C");
    std::setlocale(LC_CTYPE, "C");
    if (before == nullptr) {
        unsetenv("LC_ALL");
    } else {
        setenv("LC_ALL", saved.c_str(), 1);
    }
}

}  // namespace
