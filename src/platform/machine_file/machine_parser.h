// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The line parser behind the machine-file loader. A line comes in one or
// more pieces (without its line end); the parser keeps only its first bytes
// and what decides the rest, so that a line of any length costs the same
// small memory. The format sets no limit on a line's length (pciutils' dump
// reader refuses long lines; a machine file may not be refused for one), and
// a file is untrusted input, so a long line may cost time but never memory.
// The checks that need the whole file run in Finish.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine_model.h"
#include "platform/machine_file/machine_text.h"

class MachineTextParser {
public:
    MachineTextParser(std::string_view fileName, MachineModel& model);

    void BeginLine();
    void LinePiece(std::string_view bytes);
    // False when the line breaks a rule; Error() then tells which.
    // `endOfText`: the line is the last and no line end follows it.
    bool EndLine(bool endOfText);
    // A whole line at once.
    bool Line(std::string_view line, bool endOfText = false) {
        BeginLine();
        LinePiece(line);
        return EndLine(endOfText);
    }
    bool Finish();
    const std::string& Error() const { return error_; }
    // A NUL byte decides the line's message, whatever may follow: no need
    // to read on (a stream of NULs need not end).
    bool LineHasNul() const { return nul_; }

private:
    // The first bytes of a line: enough for every decision about a header or
    // a data line (sixteen bytes end at column 55).
    static constexpr size_t kHeadBytes = 64;
    // What one statement word keeps: more than any valid word, whose only
    // part of unbounded length is a run of leading zeros (kept to kZeroRun).
    static constexpr size_t kWordBytes = 160;
    static constexpr size_t kZeroRun = 64;

    enum class Kind {
        Fresh,      // nothing seen yet
        Head,       // first bytes kept until they decide the kind
        Indented,   // begins with a blank or tab: blank, comment or detail line
        Comment,
        Header,
        Data,
        Statement,
        ByteOrderMark,  // a UTF-8 byte-order mark at the start of the file
    };
    enum class Keyword { None, Bios, Dos, Machine, Routing, Fail, Mcfg };

    // One blank-separated word of a statement, as far as it is kept.
    struct Word {
        char bytes[kWordBytes];
        size_t size;
        bool cut;            // bytes were dropped (not counting leading zeros)
        size_t equals;       // place of the first '=', or npos
        bool equalsInCut;    // no '=' kept, but one among the dropped bytes
        bool droppedDecimal; // every dropped byte a decimal digit
        bool droppedHex;     // every dropped byte a hexadecimal digit
        size_t tabs;         // tabs not yet kept: they may turn out trailing
        // the run of leading zeros of the value (after "0x" when given)
        bool zeroRunOpen;
        bool sawX;
        size_t zeroRun;

        std::string_view Text() const { return {bytes, size}; }
        std::string_view Key() const;
        std::string_view Value() const;
        bool KeyCut() const { return cut && equals == std::string_view::npos; }
        bool ValueCut() const { return cut; }
    };
    struct PendingFails {
        uint64_t dwords = 0;         // bit k: the dword at offset 4k
        unsigned long firstLine = 0;  // 0: none
    };

    bool Fail(std::string_view message);
    // The line's fault as found, with what the whole line adds (NUL, CR).
    bool Judge(bool ok, bool endOfText);
    // The bytes of the line by its kind (NUL and CR already looked for).
    void Consume(std::string_view bytes);
    void FillHead(std::string_view bytes);
    void DecideKind();
    bool BlankOrCommentOrDetail();
    bool DeviceHeader(std::string_view line);
    bool DataLine(std::string_view line);
    bool StoreBytes(unsigned offset, const uint8_t* bytes, unsigned count);
    bool StoreExtendedByte(unsigned offset, uint8_t value);
    void EndSection() { section_ = nullptr; }

    // Statements, one word at a time (machine_statements.cpp).
    void StatementBytes(std::string_view bytes);
    void WordByte(char c);
    void KeepWordByte(char c);
    void EndWord();
    bool ConfirmTabbedWord();
    bool TakeWord(Word& word);
    bool StatementEnd();
    bool KeywordWord(const Word& word);
    bool KeyValueWord(const Word& word);
    bool BiosWord(const Word& word);
    bool DosWord(const Word& word);
    bool MachineWord(const Word& word);
    bool RoutingWord(const Word& word);
    bool FailWord(const Word& word);
    bool McfgWord(const Word& word);
    bool McfgEnd(size_t keys);
    bool BadValue(const Word& word);
    bool OutOfRange(const Word& word, std::string_view range);
    // A number of at most `max`; reports the fault when it is not one.
    bool Number(const Word& word, uint64_t max, std::string_view range, uint64_t& number);
    template <typename Field>
    bool NumberInto(const Word& word, uint64_t max, std::string_view range, Field& field) {
        uint64_t number = 0;
        if (!Number(word, max, range, number)) {
            return false;
        }
        field = static_cast<Field>(number);
        return true;
    }
    // For the lines that a file may hold once: false from the second on.
    bool FirstOfItsKind(bool& seen, std::string_view secondMessage);

    std::string fileName_;
    MachineModel& model_;
    std::string error_;
    unsigned long lineNumber_ = 0;

    // The line being read.
    Kind kind_ = Kind::Fresh;
    char head_[kHeadBytes];
    size_t headSize_ = 0;
    bool nul_ = false;
    bool carriageReturn_ = false;  // a CR inside the line
    bool lineFailed_ = false;      // a fault found before the line's end
    bool tabBeforeText_ = false;   // Indented: a tab before the first other byte
    char firstText_ = 0;           // Indented: the first byte that is no blank or tab
    bool textAfterHead_ = false;   // Data: a byte other than blank or tab past the head

    // The statement being read.
    Keyword keyword_ = Keyword::None;
    size_t wordsTaken_ = 0;
    bool inWord_ = false;
    bool tabbedWord_ = false;  // word_ ended in tabs that a later word would make its own
    Word word_;
    uint32_t keysGiven_ = 0;  // one bit per key of the keyword's table
    BiosAnswers bios_;
    bool routingEntry_ = false;
    RoutingTableEntry entry_;
    bool haveAt_ = false, haveOffset_ = false;
    BusDevFn failAt_ = 0;
    uint8_t failOffset_ = 0;

    // The function whose data lines follow; for a function of another
    // domain, scratch space that only checks them.
    ConfigSpace* section_ = nullptr;
    ConfigSpace otherDomainScratch_;
    std::bitset<0x1000> otherDomainExtended_;  // its bytes at 100h-FFFh given
    bool seenBios_ = false;
    bool seenDos_ = false;
    bool seenMachine_ = false;
    bool seenRoutingOptions_ = false;
    bool seenMcfg_ = false;
    McfgAnswers mcfg_;
    std::vector<PendingFails> fails_;  // by address, once a fail line came
};
