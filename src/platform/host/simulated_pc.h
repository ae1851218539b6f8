// Host side of the seam: the simulated PC.
// A simulated PC behind the seam: a PCI BIOS, a DOS, the mechanism #1 ports
// and 1 MB of real-mode memory, all over one machine model.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/machine_model.h"
#include "platform/seam.h"

struct PcState;

// One software interrupt as the program made it: the vector and the
// registers it passed.
struct InterruptCall {
    uint8_t vector;
    Registers in;
};

class SimulatedPc {
public:
    // The new PC becomes the machine behind the seam until it is destroyed.
    explicit SimulatedPc(MachineModel model);
    ~SimulatedPc();
    SimulatedPc(const SimulatedPc&) = delete;
    SimulatedPc& operator=(const SimulatedPc&) = delete;

    // The command tail as DOS makes it from the words after the program
    // name: a blank, the words joined by single blanks, cut to 126
    // characters in all, then CR; the length goes to 80h.
    void SetCommandWords(const std::vector<std::string>& words);
    // Raw bytes for 81h onwards (up to the end of the prefix), for tests
    // of what the program does with a malformed tail.
    void SetRawCommandTail(std::string_view bytes);

    // Runs the program from process start to its termination; returns the
    // exit status it passed to DOS.
    int Run();
    // The same with `entry` in place of the program's start, for tests of a
    // piece of it that may end the program through DOS.
    int Run(void (*entry)());

    // Every byte printed through DOS so far.
    const std::string& Output() const;
    void ClearOutput();
    // From now on the output goes to `sink` in blocks of about a megabyte
    // as it is printed; Output() keeps only what has not gone yet.
    void SetOutputSink(std::function<void(std::string_view)> sink);

    MachineModel& Model();

    // From now on every software interrupt is recorded with the registers
    // it passed, for tests of how the program calls the BIOS and DOS.
    void RecordInterrupts();
    const std::vector<InterruptCall>& Interrupts() const;

private:
    void SetTail(std::string_view bytes, size_t length);

    std::unique_ptr<PcState> state_;
};
