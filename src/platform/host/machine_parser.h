// Host side of the seam: the simulated PC's machine-file loader.
// The line parser behind the machine-file loader. It is fed one line at a
// time (without its line end) and builds the model as it goes; the checks
// that need the whole file run in Finish.
#pragma once
#include <stdint.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/host/machine_model.h"

class MachineTextParser {
public:
    MachineTextParser(std::string_view fileName, MachineModel& model);

    // False when the line breaks a rule; Error() then tells which.
    bool Line(std::string_view line);
    bool Finish();
    const std::string& Error() const { return error_; }

    // True when the first bytes of a line already decide everything about
    // it, so that the rest of a very long line need not be kept.
    static bool RestOfLineIrrelevant(std::string_view start);

private:
    struct Word {
        std::string_view key;
        std::string_view value;
    };
    struct PendingFail {
        unsigned long line;
        BusDevFn address;
        uint8_t offset;
    };

    bool Fail(std::string_view message);
    bool DeviceHeader(std::string_view line);
    bool DataLine(std::string_view line);
    bool StoreBytes(unsigned offset, const uint8_t* bytes, unsigned count);
    void EndSection() { section_ = nullptr; }

    bool Statement(std::string_view line);
    bool SplitWords(std::string_view rest, std::vector<Word>& words);
    bool BiosStatement(const std::vector<Word>& words);
    bool DosStatement(const std::vector<Word>& words);
    bool MachineStatement(std::string_view rest);
    bool RoutingStatement(const std::vector<Word>& words);
    bool RoutingOptions(const std::vector<Word>& words);
    bool FailStatement(const std::vector<Word>& words);
    bool BadValue(const Word& word);
    bool OutOfRange(const Word& word, std::string_view range);
    // A number of at most `max`; reports the fault when it is not one.
    bool Number(const Word& word, uint64_t max, std::string_view range, uint64_t& number);
    bool UnknownKey(std::string_view keyword, const Word& word);
    // For the lines that a file may hold once: false from the second on.
    bool FirstOfItsKind(bool& seen, std::string_view secondMessage);

    std::string fileName_;
    MachineModel& model_;
    std::string error_;
    unsigned long lineNumber_ = 0;
    // The function whose data lines follow; for a function of another
    // domain, scratch space that only checks them.
    ConfigSpace* section_ = nullptr;
    ConfigSpace otherDomainScratch_;
    std::unordered_set<uint64_t> otherDomainFunctions_;
    bool seenBios_ = false;
    bool seenDos_ = false;
    bool seenMachine_ = false;
    bool seenRoutingOptions_ = false;
    std::vector<PendingFail> fails_;
};
