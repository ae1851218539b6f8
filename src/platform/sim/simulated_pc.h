// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// A simulated PC behind the seam: a PCI BIOS, a DOS, the mechanism #1 ports
// and 1 MB of real-mode memory, all over one machine model.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine_model.h"
#include "platform/seam/seam.h"

struct PcState;

// One software interrupt as the program made it: the vector and the
// registers it passed.
struct InterruptCall {
    uint8_t vector;
    Registers in;
};

// One dword that the program wrote to an I/O port.
struct PortWrite {
    uint16_t port;
    uint32_t value;
};

// One opening of a served file, for one DOS handle; closed when destroyed.
class OpenedFile {
public:
    virtual ~OpenedFile() = default;
    // Up to `count` bytes from `position` into `into`: true with the count
    // read (less at the end of the file), false when the file cannot be
    // read.
    virtual bool Read(uint32_t position, uint8_t* into, uint16_t count, uint16_t& read) = 0;
    // The file's size as it is now; false when it cannot be had.
    virtual bool Size(uint64_t& size) = 0;
};

// A file that the simulated DOS serves from outside the PC, such as a file
// of the host's own file system: the DOS opens it only when the program
// opens it, and reads it only where the program seeks and reads.
class ServedFile {
public:
    virtual ~ServedFile() = default;
    // The file opened for one handle; null when it cannot be, `dosError`
    // then saying how the DOS open fails (file not found, access denied).
    virtual std::unique_ptr<OpenedFile> Open(uint8_t& dosError) = 0;
};

// A file of the simulated DOS's disk, or a directory of that name: its
// bytes, or the served file that holds them.
struct DosFile {
    std::string bytes;
    bool directory = false;
    std::shared_ptr<ServedFile> served;
};

// One read (INT 21h AH = 3Fh) that the program made of a file.
struct FileRead {
    std::string path;
    uint32_t position;  // where the read began
    uint16_t count;     // bytes asked for
};

class SimulatedPc {
public:
    // The new PC becomes the machine behind the seam for calls made outside
    // any run, until a newer one comes or it is destroyed; during Run() the
    // seam serves the PC that runs.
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

    // Files of the simulated DOS's one drive, A:, by their DOS path
    // ("A:\\BUSROLL.IDS"; case does not matter). The current directory is
    // A:\\; the program is A:\\BUSROLL.COM unless given another path, and
    // an empty path leaves it out of the environment block (as DOS 2 does).
    void PlaceFile(const std::string& path, std::string bytes);
    void PlaceDirectory(const std::string& path);
    // A served file at `path`, in place of bytes given here.
    void PlaceServedFile(const std::string& path, std::shared_ptr<ServedFile> file);
    void SetProgramPath(const std::string& path);
    // The file reads of the last run.
    const std::vector<FileRead>& FileReads() const;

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

    // From now on every dword that a run writes to an I/O port is recorded,
    // for tests and fuzzing of the configuration writes (a record begun
    // again starts empty).
    void RecordPortWrites() {
        recordPortWrites_ = true;
        portWrites_.clear();
    }
    const std::vector<PortWrite>& PortWrites() const { return portWrites_; }

private:
    void SetTail(std::string_view bytes, size_t length);

    std::unique_ptr<PcState> state_;
    bool recordPortWrites_ = false;
    std::vector<PortWrite> portWrites_;
};

// The seam's side of RecordPortWrites: where the running PC's port writes
// go (null: nowhere); exchanging returns the former place.
std::vector<PortWrite>* ExchangePortWriteLog(std::vector<PortWrite>* log);
