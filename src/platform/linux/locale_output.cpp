// Host side of the seam: busroll's output in the locale's encoding.
#include "platform/linux/locale_output.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsLeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByte(uint8_t byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// How many bytes the character at `at` takes: a lead byte with its trail
// byte, or one byte (ASCII, half-width katakana, a byte that is no
// character). 0 when a lead byte ends the text.
size_t CharacterLength(std::string_view text, size_t at) {
    if (!IsLeadByte(static_cast<uint8_t>(text[at]))) {
        return 1;
    }
    if (at + 1 == text.size()) {
        return 0;
    }
    return IsTrailByte(static_cast<uint8_t>(text[at + 1])) ? 2 : 1;
}

}  // namespace

LocaleOutput::LocaleOutput(const char* codeset) : codeset_(codeset), converter_(kNoConverter) {}

LocaleOutput::LocaleOutput() : localeCodeset_(true), converter_(kNoConverter) {}

LocaleOutput::~LocaleOutput() {
    if (converter_ != kNoConverter) {
        iconv_close(converter_);
    }
}

std::string LocaleOutput::Convert(std::string_view bytes) {
    std::string text = std::move(held_);
    text.append(bytes);
    held_.clear();
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t byte = static_cast<uint8_t>(text[at]);
        if (byte == '\r') {
            if (at + 1 == text.size()) {
                break;  // CR LF split between blocks: wait for the LF
            }
            if (text[at + 1] != '\n') {
                out += '\r';
            }
            ++at;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else {
            // A run of Shift-JIS characters, converted in one piece.
            const size_t start = at;
            size_t length = 0;
            while (at < text.size() && static_cast<uint8_t>(text[at]) >= 0x80 &&
                   (length = CharacterLength(text, at)) != 0) {
                at += length;
            }
            AppendJapanese(std::string_view(text).substr(start, at - start), out);
            if (length == 0) {
                break;  // a lead byte ends the block
            }
        }
    }
    held_ = text.substr(at);
    return out;
}

std::string LocaleOutput::Finish() {
    const std::string held = std::move(held_);
    held_.clear();
    if (held == "\r") {
        return held;  // a lone CR stays
    }
    std::string out;
    AppendJapanese(held, out);  // a lone lead byte is no character
    return out;
}

void LocaleOutput::AppendJapanese(std::string_view run, std::string& out) {
    if (run.empty()) {
        return;
    }
    if (!opened_) {
        opened_ = true;
        if (localeCodeset_) {
            std::setlocale(LC_CTYPE, "");
            codeset_ = nl_langinfo(CODESET);
        }
        converter_ = iconv_open((codeset_ + "//TRANSLIT").c_str(), "SHIFT_JIS");
    }
    char* in = const_cast<char*>(run.data());
    size_t inLeft = run.size();
    while (inLeft > 0) {
        char buffer[256];
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t result = converter_ == kNoConverter
                                  ? static_cast<size_t>(-1)
                                  : iconv(converter_, &in, &inLeft, &to, &toLeft);
        const int error = converter_ == kNoConverter ? EILSEQ : errno;
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (result != static_cast<size_t>(-1) || error == E2BIG) {
            continue;
        }
        // A byte that is no character, or a character the encoding cannot
        // hold even approximately: one "?" for it.
        const size_t skipped = CharacterLength(std::string_view(in, inLeft), 0);
        const size_t step = skipped == 0 ? 1 : skipped;
        out += '?';
        in += step;
        inLeft -= step;
    }
}
