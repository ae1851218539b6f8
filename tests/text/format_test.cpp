// The project's formatter against the C library's snprintf, for every
// format string that the program prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/text_output.h"

namespace {

// Every format of the program, as the reports and the BIOS line use them.
const char* const kProgramFormats[] = {
    // BIOS report
    "PCI BIOS Version %X.%X,  ",
    "Last bus number(BIOS)=%d, ",
    // status listing
    "[%1d]:[%2d]:[%1d] %s %s %s %s %s %s %s %s %s %s %s %s %s %s\r\n",
    "[%1d]:[%2d]:[%1d] %s %s %s err %s %s %s %s %s %s %s %s %s %s\r\n",
    "[%1d]:[%2d]     %s %s %s %s %s %s %s %s %s %s %s %s %s %s\r\n",
    "[%1d]:[%2d]     %s %s %s err %s %s %s %s %s %s %s %s %s %s\r\n",
    "%2d",
    // vendor listing
    "[%1d]:[%2d]:[%1d] %s %s  %4.4X   %4.4X   %2.2X    %9s %4.4X  %4.4X \r\n",
    "[%1d]:[%2d]     %s %s  %4.4X   %4.4X   %2.2X    %9s %4.4X  %4.4X \r\n",
    // base-address listing
    "[%1d]:[%2d]:[%1d] %s",
    "[%1d]:[%2d]     %s",
    "  %4.4lX",
    "  1M=%5.5lX",
    "  %8.8lXP",
    "  %8.8lX",
    "  ROM=%8.8lX",
    "  ROM(%8.8lX)",
    "  MEM=%3.3X00000-%3.3XFFFFF ",
    "  I/O=%1.1X000-%1.1XFFF \r\n",
    "  ==> bus[%1d]           ",
    "  MEM=%3.3X00000-%3.3XFFFFF (Prefetchable)",
    "  MEM_0=%5.5lX000-%5.5lXFFF ",
    "  I/O_0=%3.3lX0-%3.3lXF\r\n",
    "  ==> card bus[%1.1d]      ",
    "  MEM_1=%5.5lX000-%5.5lXFFF ",
    "  I/O_1=%3.3lX0-%3.3lXF\r\n",
    // routing report
    "PIRQ#%d ==> ***\r\n",
    "PIRQ#%d ==> IRQ %d \r\n",
    "\r\nBus :Device   Class    IRQ   INT#A    INT#B    INT#C    INT#D    SLOT\r\n",
    "[%2d]:[%2d]   %s  %2s   %s   %s   %s   %s   ",
    "PCI SLOT#%d\r\n",
};

// Forms the program does not print but that the formatter takes all the same.
const char* const kOtherForms[] = {
    "%.3s|%5.2s|%.0s", "%.0d|%3.0d|%.0X", "%10.6X|%4.3X", "100%% %d %%", "%12d|%.8d", "%ld|%lX",
};

// Values on both sides of a change in digit count or sign, such as 9 and 10 or 0FFFh and 1000h.
// The most negative number is included because its magnitude does not fit in 32 signed bits. %X
// reads the same bits as unsigned, so -1 prints as FFFFFFFF.
const int32_t kNumbers[] = {
    0, 1, 2, 7, 9, 10, 15, 16, 31, 99, 100, 128, 254, 255, 256, 999, 0x0FFF, 0x1000, 4095,
    32767, 32768, 0xFFFF, 0x10000, 0xFFFFF, 0x100000, 0x7FFFFFFF, -1, -2, -9, -10, -99, -100,
    -32767, -32768, -32769, -65536, INT32_MIN, INT32_MIN + 1, static_cast<int32_t>(0xFFFFFFF0),
    static_cast<int32_t>(0xE000000C), static_cast<int32_t>(0x80000000),
};

// Empty, shorter and longer than the %9s field, so that padding and overrunning the field are both
// tried.
const char* const kTexts[] = {
    "", "a", "USB       ", "   ***   ", "Sigma Dsn.", "mConnectTech", " (1234)  ", "**", " 5",
    "128", "a text longer than every field of the program",
};

// One conversion of a format, with the literal text that follows it.
struct Piece {
    // Passed to snprintf as a format in its own right, so a "%%" in it is still written as two
    // characters here.
    std::string format;  // "%..." and its literal tail, or the leading literal
    char kind;           // 'd', 'X', 's', or 0 for no conversion
    bool longModifier;
};

// Cuts a format so that no piece has more than one conversion, because a variadic call with a
// varying number of arguments cannot be put together at run time. "PIRQ#%d ==> IRQ %d \r\n"
// becomes "PIRQ#", "%d ==> IRQ " and "%d \r\n"; the pieces joined give the format again.
std::vector<Piece> SplitAtConversions(const std::string& format) {
    std::vector<std::string> texts;
    size_t start = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;  // "%%" is literal text
            continue;
        }
        // Skips the empty piece that a format beginning with a conversion would otherwise put in
        // front.
        if (i > start) {
            texts.push_back(format.substr(start, i - start));
        }
        start = i;
    }
    texts.push_back(format.substr(start));
    std::vector<Piece> pieces;
    for (const std::string& text : texts) {
        Piece piece{text, 0, false};
        // A piece can also begin with "%%", when the format does; that is literal text and takes
        // no argument.
        if (text.size() > 1 && text[0] == '%' && text[1] != '%') {
            // Relies on the conversion being d, X or s; the formats given to this function use no
            // others.
            const size_t end = text.find_first_of("dXs");
            piece.kind = text[end];
            // The "l" must stand before the conversion letter. One in the literal tail is found
            // behind it, and none at all gives npos, so both count as no modifier.
            piece.longModifier = text.find('l') < end;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// Carries a number and a text together, so callers can fill a position without knowing its
// conversion; the piece's kind decides which one is used.
struct Argument {
    int32_t number;
    const char* text;
};

// What the C library prints for one piece with its argument.
std::string Reference(const Piece& piece, const Argument& arg) {
    char out[256];
    switch (piece.kind) {
    case 'd':
        if (piece.longModifier) {
            // The type passed must match the conversion exactly in a variadic call, hence long for
            // %ld and int for %d.
            snprintf(out, sizeof out, piece.format.c_str(), static_cast<long>(arg.number));
        } else {
            snprintf(out, sizeof out, piece.format.c_str(), static_cast<int>(arg.number));
        }
        break;
    case 'X':
        if (piece.longModifier) {
            // Goes through uint32_t first. Where long has 64 bits, -1 widened directly would print
            // sixteen F digits, while the formatter's 32-bit number prints eight.
            snprintf(out, sizeof out, piece.format.c_str(),
                     static_cast<unsigned long>(static_cast<uint32_t>(arg.number)));
        } else {
            snprintf(out, sizeof out, piece.format.c_str(), static_cast<unsigned>(arg.number));
        }
        break;
    case 's': snprintf(out, sizeof out, piece.format.c_str(), arg.text); break;
    // Literal pieces go through snprintf as well, which turns "%%" into "%".
    default: snprintf(out, sizeof out, piece.format.c_str()); break;
    }
    return out;
}

// Prints one format in two ways: the whole string through the project's formatter, and piece by
// piece through snprintf. The split is done once and reused for each set of arguments.
class FormatAgainstCLibrary {
public:
    explicit FormatAgainstCLibrary(const char* format)
        : format_(format), pieces_(SplitAtConversions(format)) {}

    // The number of arguments that Check needs; literal pieces have kind 0 and add nothing.
    size_t ConversionCount() const {
        size_t count = 0;
        for (const Piece& p : pieces_) count += p.kind != 0;
        return count;
    }

    // Formats with the arguments in order, both ways; fails the test on a difference.
    void Check(const std::vector<Argument>& arguments) const {
        std::string expected;
        std::vector<FormatArg> args;
        size_t next = 0;
        for (const Piece& piece : pieces_) {
            if (piece.kind == 0) {
                expected += Reference(piece, {0, ""});
                continue;
            }
            // The index moves on for conversions alone, so the caller must supply at least
            // ConversionCount() arguments.
            const Argument& arg = arguments[next++];
            expected += Reference(piece, arg);
            args.push_back(piece.kind == 's' ? FormatArg(arg.text) : FormatArg(arg.number));
        }
        char out[kLineBufferSize];
        // The complete line must fit into kLineBufferSize, or it is cut and the comparison below
        // fails.
        const uint16_t length = FormatWithArgs(out, sizeof out, format_, args.data(),
                                               static_cast<uint16_t>(args.size()));
        // A failed assertion leaves this call of Check but not the loops around it, so the
        // remaining values are still tried.
        ASSERT_EQ(std::string(out), expected) << "format \"" << format_ << "\"";
        ASSERT_EQ(length, expected.size()) << "format \"" << format_ << "\"";
    }

private:
    const char* format_;
    std::vector<Piece> pieces_;
};

void CheckEveryValue(const char* format) {
    const FormatAgainstCLibrary check(format);
    const size_t numbers = sizeof kNumbers / sizeof kNumbers[0];
    const size_t texts = sizeof kTexts / sizeof kTexts[0];
    // Each value in each position, neighbours shifted so the combinations vary.
    for (size_t k = 0; k < numbers * texts; ++k) {
        std::vector<Argument> arguments;
        for (size_t j = 0; j < check.ConversionCount(); ++j) {
            // The text index moves on after a full round of numbers, so each position meets each
            // pair of number and text: at k = 41, position 0 is back at the first number but has
            // the second text.
            arguments.push_back({kNumbers[(k + j) % numbers], kTexts[(k / numbers + j) % texts]});
        }
        check.Check(arguments);
    }
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::vector<Argument> arguments;
        for (size_t j = 0; j < check.ConversionCount(); ++j) {
            const uint32_t bits = random();
            // A shift of 0 keeps 32 bits and can give a negative number, a shift of 31 leaves 0 or
            // 1.
            const int shift = static_cast<int>(random() % 32);  // small values too
            arguments.push_back({static_cast<int32_t>(bits >> shift), kTexts[random() % texts]});
        }
        check.Check(arguments);
    }
}

TEST(FormatWithArgsTest, EveryFormatOfTheProgramPrintsAsSnprintfDoes) {
    for (const char* format : kProgramFormats) {
        // Adds the format to the failure messages of the checks called from here.
        SCOPED_TRACE(format);
        CheckEveryValue(format);
    }
}

TEST(FormatWithArgsTest, OtherFormsPrintAsSnprintfDoes) {
    for (const char* format : kOtherForms) {
        SCOPED_TRACE(format);
        CheckEveryValue(format);
    }
}

TEST(FormatWithArgsTest, NeverWritesPastTheCapacity) {
    const char* format = "[%1d]:[%2d]:[%1d] %s %s  %4.4X   %4.4X   %2.2X    %9s %4.4X  %4.4X \r\n";
    const FormatArg args[] = {FormatArg(int32_t{0}), FormatArg(int32_t{31}), FormatArg(int32_t{3}),
                              FormatArg("SM bus    "), FormatArg("Intel    "),
                              FormatArg(int32_t{0x8086}), FormatArg(int32_t{0x1C22}),
                              FormatArg(int32_t{5}), FormatArg("mConnectTech"),
                              FormatArg(int32_t{0x12C4}), FormatArg(int32_t{0x844D})};
    char full[128];
    const int fullLength = snprintf(full, sizeof full, format, 0, 31, 3, "SM bus    ", "Intel    ",
                                    0x8086, 0x1C22, 5, "mConnectTech", 0x12C4, 0x844D);
    // Runs from no room at all to more than enough. The full line has 81 characters, so capacity
    // 82 is the first that holds it with its terminating zero.
    for (uint16_t capacity = 0; capacity <= fullLength + 2; ++capacity) {
        char out[160];
        // The fill character does not occur in the line, so any byte changed beyond the capacity
        // stands out.
        memset(out, '#', sizeof out);
        const uint16_t length = FormatWithArgs(out, capacity, format, args, 11);
        // One place goes to the terminating zero: capacity 1 leaves room for no character,
        // capacity 10 for nine. At capacity 0 not even the zero is written, and the return value
        // is 0.
        const uint16_t fits = capacity == 0 ? 0 : std::min<int>(fullLength, capacity - 1);
        EXPECT_EQ(length, fits) << "capacity " << capacity;
        if (capacity > 0) {
            EXPECT_EQ(std::string(out, fits), std::string(full, fits));
            EXPECT_EQ(out[fits], '\0');
        }
        // Starts at the capacity itself, so for capacity 0 the whole buffer must be untouched.
        for (size_t i = capacity; i < sizeof out; ++i) {
            ASSERT_EQ(out[i], '#') << "written past capacity " << capacity << " at " << i;
        }
    }
}

TEST(FormatWithArgsTest, MissingArgumentsPrintZeroOrNothing) {
    char out[64];
    const FormatArg one[] = {FormatArg(int32_t{7})};
    FormatWithArgs(out, sizeof out, "%d %d|%s|", one, 1);
    EXPECT_STREQ(out, "7 0||");
    // The width still applies to what is missing: the number becomes " 0" and the text three
    // blanks. With a count of 0 the argument pointer may be null.
    FormatWithArgs(out, sizeof out, "%2d|%3s|", nullptr, 0);
    EXPECT_STREQ(out, " 0|   |");
}

// An argument of the other kind cannot reach the formatter: FormatText and
// PrintFormatted check each format against its argument types when the
// program is compiled, by FormatTakes.
TEST(FormatTakesTest, ArgumentsOfTheOtherKindOrCountAreRejected) {
    // One entry per argument, true for a text and false for a number.
    constexpr bool numberThenText[] = {false, true};
    constexpr bool textThenNumber[] = {true, false};
    static_assert(FormatTakes("%2d|%3s|", numberThenText, 2));
    static_assert(!FormatTakes("%2d|%3s|", textThenNumber, 2));
    static_assert(!FormatTakes("%2d|%3s|", numberThenText, 1));
    // A surplus argument is refused as well as a missing one.
    static_assert(!FormatTakes("%d", numberThenText, 2));
    // "%%", "%q", "%5.2y" and the lone "%" at the end take no argument, so the single number
    // belongs to "%4.4lX".
    static_assert(FormatTakes("100%% %q %5.2y %4.4lX%", numberThenText, 1));
    static_assert(!FormatTakes("%s", numberThenText, 1));
    // The same function called at run time must agree with the compile-time answers above.
    EXPECT_TRUE(FormatTakes("%2d|%3s|", numberThenText, 2));
    EXPECT_FALSE(FormatTakes("%2d|%3s|", textThenNumber, 2));
}

TEST(FormatWithArgsTest, TextAfterAPercentThatIsNoConversionStandsAsWritten) {
    char out[64];
    const FormatArg args[] = {FormatArg(int32_t{7})};
    // The unknown forms use up no argument, so 7 is still there for %d.
    FormatWithArgs(out, sizeof out, "%q %5.2y %d%", args, 1);
    EXPECT_STREQ(out, "%q %5.2y 7%");
}

TEST(FormatTextTest, TakesIntegersOfEveryWidthTheProgramPasses) {
    char out[64];
    // Each value must reach the formatter widened by its own type: the int16_t keeps its sign, and
    // the uint16_t 65535 prints as 65535 under %d, not as -1. The uint8_t is taken as a number,
    // not as a character.
    FormatText(out, sizeof out, "%d %d %X %lX %d", uint8_t{255}, int16_t{-1}, uint16_t{0xFFFF},
               uint32_t{0xFFFFFFFF}, uint16_t{65535});
    EXPECT_STREQ(out, "255 -1 FFFF FFFFFFFF 65535");
}

}  // namespace
