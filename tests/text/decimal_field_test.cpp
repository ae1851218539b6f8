// The decimal field of interrupt lines: right-aligned, printed whole when wider.
#include <gtest/gtest.h>

#include <string>

#include "text/text_output.h"

namespace {

// A width of zero or less acts like one that is too small: the number is printed without padding.
// So -3 does not mean left alignment, as a negative star width would in printf. The minus sign
// counts as a column: -5 in 3 gets one blank.
TEST(FormatDecimalFieldTest, RightAlignsInTheWidthAndNeverCuts) {
    struct Case {
        int16_t value;
        int16_t width;
        const char* text;
    } const cases[] = {
        {5, 2, " 5"},       {11, 2, "11"},       {128, 2, "128"},      {254, 2, "254"},
        {-1, 2, "-1"},      {-5, 3, " -5"},      {-12, 2, "-12"},      {32767, 2, "32767"},
        {32767, 7, "  32767"}, {7, 0, "7"},      {7, -3, "7"},         {0, 2, " 0"},
        {1, 1, "1"},        {-32767, 8, "  -32767"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(FormatDecimalField(c.value, c.width)), c.text)
            << c.value << " in " << c.width;
    }
}

// Negating -32768 in 16 signed bits overflows; the field shows it whole.
TEST(FormatDecimalFieldTest, MendedMostNegativeValuePrintsMinus32768) {
    EXPECT_STREQ(FormatDecimalField(-32768, 2), "-32768");
    // Six characters in a width of 8, so two blanks go in front.
    EXPECT_STREQ(FormatDecimalField(-32768, 8), "  -32768");
}

TEST(FormatDecimalFieldTest, AWidthBeyondTheStaticTextStaysInsideIt) {
    // Copied into a string; the checks leave its length open and ask for blanks followed by the
    // one digit.
    const std::string text = FormatDecimalField(9, 1000);
    EXPECT_EQ(text.back(), '9');
    EXPECT_EQ(text.find_first_not_of(' '), text.size() - 1);
}

}  // namespace
