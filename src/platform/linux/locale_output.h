// Host side of the seam: busroll's output in the locale's encoding.
// The program's bytes made fit for Linux: CR LF line ends become LF, and
// Shift-JIS text becomes the locale's encoding through glibc's iconv (a
// character that the encoding lacks becomes "?"). ASCII passes unchanged.
#pragma once
#include <iconv.h>

#include <string>
#include <string_view>

class LocaleOutput {
public:
    // `codeset` as nl_langinfo(CODESET) names it, "UTF-8" for instance.
    explicit LocaleOutput(const char* codeset);
    // The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), looked up
    // on the first Shift-JIS byte: ASCII output needs no locale loaded.
    LocaleOutput();
    ~LocaleOutput();
    LocaleOutput(const LocaleOutput&) = delete;
    LocaleOutput& operator=(const LocaleOutput&) = delete;

    // The next block of output, converted. A CR or a lead byte at the end
    // of the block is held back until the next block says what it is.
    std::string Convert(std::string_view bytes);
    // What is held back when the output ends.
    std::string Finish();

private:
    void AppendJapanese(std::string_view run, std::string& out);

    std::string codeset_;
    bool localeCodeset_ = false;  // codeset_ is the locale's, still to be found
    iconv_t converter_;
    bool opened_ = false;  // iconv is opened on the first Shift-JIS byte
    std::string held_;
};
