// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// UTF-8 decoded strictly (no overlong forms, no surrogates, nothing past
// U+10FFFF), then each character outside ASCII looked up in the table.
#include "build_tools/ascii_names.h"

#include <stdint.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "names/ids_format.h"

namespace {

// Characters in a run of consecutive code points from `first`, each given
// its ASCII form, blank-separated in `forms`.
struct Run {
    char32_t first;
    const char* forms;
};

// Latin-1's letters and Latin Extended-A: each letter its base letter,
// ligatures and special letters their pairs.
constexpr Run kLetterRuns[] = {
    // U+00C0 to U+00FF
    {0x00C0, "A A A A A A AE C E E E E I I I I D N O O O O O x O U U U U Y Th ss "
             "a a a a a a ae c e e e e i i i i d n o o o o o / o u u u u y th y"},
    // U+0100 to U+017F
    {0x0100, "A a A a A a C c C c C c C c D d D d E e E e E e E e E e G g G g G g G g "
             "H h H h I i I i I i I i I i IJ ij J j K k k L l L l L l L l L l N n N n "
             "N n n N n O o O o O o OE oe R r R r R r S s S s S s S s T t T t T t "
             "U u U u U u U u U u U u W w Y y Y Z z Z z Z z s"},
};

// Other characters, one by one.
struct Single {
    char32_t code;
    const char* form;
};

constexpr Single kSingles[] = {
    {0x00A0, " "},    // no-break space
    {0x00A1, "!"},    // inverted exclamation mark
    {0x00A2, "c"},    // cent sign
    {0x00A3, "L"},    // pound sign
    {0x00A5, "Y"},    // yen sign
    {0x00A6, "|"},    // broken bar
    {0x00A9, "(C)"},  // copyright sign
    {0x00AB, "<<"},   // left-pointing double angle quotation mark
    {0x00AD, "-"},    // soft hyphen
    {0x00AE, "(R)"},  // registered sign
    {0x00B0, "o"},    // degree sign
    {0x00B1, "+-"},   // plus-minus sign
    {0x00B2, "2"},    // superscript two
    {0x00B3, "3"},    // superscript three
    {0x00B5, "u"},    // micro sign
    {0x00B7, "."},    // middle dot
    {0x00B9, "1"},    // superscript one
    {0x00BB, ">>"},   // right-pointing double angle quotation mark
    {0x00BC, "1/4"},  // vulgar fraction one quarter
    {0x00BD, "1/2"},  // vulgar fraction one half
    {0x00BE, "3/4"},  // vulgar fraction three quarters
    {0x00BF, "?"},    // inverted question mark
    {0x2010, "-"},    // hyphen
    {0x2011, "-"},    // non-breaking hyphen
    {0x2012, "-"},    // figure dash
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x2026, "..."},  // horizontal ellipsis
    {0x2122, "(TM)"}, // trade mark sign
};

// The form of `code` from a run: its word of the run's list, or "".
std::string RunForm(const Run& run, char32_t code) {
    const std::string_view forms(run.forms);
    size_t start = 0;
    for (char32_t at = run.first; start <= forms.size(); ++at) {
        size_t end = forms.find(' ', start);
        if (end == std::string_view::npos) {
            end = forms.size();
        }
        if (at == code) {
            return std::string(forms.substr(start, end - start));
        }
        start = end + 1;
    }
    return "";
}

std::string AsciiForm(char32_t code) {
    for (const Run& run : kLetterRuns) {
        if (code >= run.first) {
            const std::string form = RunForm(run, code);
            if (!form.empty()) {
                return form;
            }
        }
    }
    const auto single = std::find_if(std::begin(kSingles), std::end(kSingles),
                                     [code](const Single& s) { return s.code == code; });
    return single != std::end(kSingles) ? single->form : "";
}

// The next character of `text` from `at` (moved past it); false for bytes
// that are not UTF-8.
bool NextCharacter(std::string_view text, size_t& at, char32_t& code) {
    const uint8_t lead = static_cast<uint8_t>(text[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                    : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        return false;
    }
    static constexpr char32_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    code = lead & kLeadMask[length];
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        code = code << 6 | (next & 0x3F);
    }
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return false;
    }
    at += length;
    return true;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

bool IsNameByte(char c) {
    return c >= 0x20 && c <= 0x7E && c != '$';
}

// What is wrong with an ASCII character, or "" for none.
std::string AsciiProblem(char c) {
    if (c == '$') {
        return "a '$', which ends a DOS text";
    }
    if (!IsNameByte(c)) {
        return "the control character " + Hex(static_cast<uint8_t>(c), 2) + "h";
    }
    return "";
}

// `name` in its ASCII form, `what` ("name", "version") in the problem.
bool CheckedText(const PciIdsName& name, const std::string& what, size_t longest,
                 const std::string& path, std::string& ascii, std::string& problem) {
    const std::string where = path + ":" + std::to_string(name.line) + ": ";
    std::string wrong;
    if (!AsciiText(name.text, ascii, wrong)) {
        problem = where + "a " + what + " with " + wrong;
        return false;
    }
    if (ascii.empty()) {
        problem = where + "an empty " + what;
        return false;
    }
    if (ascii.size() > longest) {
        problem = where + "a " + what + " of " + std::to_string(ascii.size()) + " bytes, more than " +
                  std::to_string(longest);
        return false;
    }
    return true;
}

bool MakeAscii(PciIdsName& name, const std::string& path, std::string& problem) {
    std::string ascii;
    if (!CheckedText(name, "name", Ids::kMaxNameBytes, path, ascii, problem)) {
        return false;
    }
    name.text = ascii;
    return true;
}

}  // namespace

bool AsciiText(std::string_view utf8, std::string& ascii, std::string& problem) {
    ascii.clear();
    for (size_t at = 0; at < utf8.size();) {
        if (static_cast<uint8_t>(utf8[at]) < 0x80) {
            problem = AsciiProblem(utf8[at]);
            if (!problem.empty()) {
                return false;
            }
            ascii += utf8[at++];
            continue;
        }
        char32_t code = 0;
        const size_t start = at;
        if (!NextCharacter(utf8, at, code)) {
            problem = "the byte " + Hex(static_cast<uint8_t>(utf8[start]), 2) + "h, which is not UTF-8";
            return false;
        }
        const std::string form = AsciiForm(code);
        if (form.empty()) {
            problem = "the character U+" + Hex(code, 4) + ", which has no ASCII form";
            return false;
        }
        ascii += form;
    }
    return true;
}

bool MakeNamesAscii(PciIdsList& list, const std::string& path, std::string& problem) {
    // The version is cut to what the file keeps.
    std::string version;
    if (!CheckedText(list.version, "version", SIZE_MAX, path, version, problem)) {
        return false;
    }
    list.version.text = version.substr(0, Ids::kVersionBytes - 1);
    for (auto& [vendorId, vendor] : list.vendors) {
        if (!MakeAscii(vendor.name, path, problem)) {
            return false;
        }
        for (auto& [deviceId, device] : vendor.devices) {
            if (!MakeAscii(device.name, path, problem)) {
                return false;
            }
            for (auto& [key, name] : device.subsystems) {
                if (!MakeAscii(name, path, problem)) {
                    return false;
                }
            }
        }
    }
    return true;
}
