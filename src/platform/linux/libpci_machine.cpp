// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The live machine's PCI functions through libpci.
#include "platform/linux/libpci_machine.h"

extern "C" {
#include <pci/pci.h>
}

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pci/bus_dev_fn.h"
#include "platform/machine_file/machine_text.h"
#include "platform/linux/sysfs_names.h"

namespace {

constexpr int kHeaderBytes = 0x40;
constexpr int kSpaceBytes = 0x100;
constexpr int kExtendedSpaceEnd = 0x1000;

// libpci reports a fatal error through a callback that must not return:
// while Load runs it jumps back there with the message.
std::jmp_buf* errorLanding = nullptr;
char errorMessage[256];
// Accesses that libpci gave up on halfway: after its error callback libpci
// promises no state that pci_cleanup could free safely, so they are kept,
// not used, until the process ends (a chain with no destructor, so that
// they stay reachable to the very end).
struct AbandonedAccess {
    pci_access* access;
    AbandonedAccess* next;
};
AbandonedAccess* abandonedAccesses = nullptr;

void OnLibpciError(char* format, ...) PCI_PRINTF(1, 2) PCI_NONRET;
void OnLibpciError(char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(errorMessage, sizeof errorMessage, format, arguments);
    va_end(arguments);
    if (length > 0 && static_cast<size_t>(length) < sizeof errorMessage &&
        errorMessage[length - 1] == '.') {
        errorMessage[length - 1] = '\0';  // the message goes on in our words
    }
    if (errorLanding != nullptr) {
        std::longjmp(*errorLanding, 1);
    }
    std::fprintf(stderr, "busroll: libpci: %s\n", errorMessage);
    std::exit(2);
}

// Warnings (a file that cannot be opened, a short read) come back as failed
// reads and writes, which the machine answers for itself.
void OnLibpciWarning(char*, ...) {}

void GiveBytes(ConfigSpace& space, int from, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        space.Give(static_cast<unsigned>(from + i), bytes[i]);
    }
}

}  // namespace

LibpciMachine::~LibpciMachine() {
    if (access_ != nullptr) {
        ForgetDevices();
        pci_cleanup(access_);
    }
}

void LibpciMachine::ForgetDevices() {
    if (devicesOwned_) {
        for (const auto& [address, device] : devices_) {
            pci_free_dev(device);
        }
    }
    devices_.clear();
}

// The sysfs method's functions from the names of their directories, judged
// here: libpci would read 0000:100:00.0 as 00:00.0. Each function is then
// reached through libpci under the name that Linux gives it.
bool LibpciMachine::ListSysfsFunctions(MachineModel& model, std::string& error) {
    const std::string dir =
        std::string(pci_get_param(access_, const_cast<char*>("sysfs.path"))) + "/devices";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        error = "cannot open " + ShownText(dir, false, kShownNameBytes) + ": " +
                std::strerror(errno);
        return false;
    }
    devicesOwned_ = true;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name[0] == '.') {
            continue;  // ".", ".." and hidden entries, as libpci passes them by
        }
        const SysfsName judged = JudgeSysfsName(name);
        if (judged.verdict == SysfsName::kOtherDomain) {
            ++model.otherDomainFunctions;
        } else if (judged.verdict == SysfsName::kLeftOut) {
            std::fprintf(stderr, "busroll: sysfs: %s left out: %s\n",
                         ShownText(name, false, kShownNameBytes).c_str(), judged.why.c_str());
        } else {
            uint16_t bus, device, function;
            SplitBusDevFn(judged.address, bus, device, function);
            devices_.emplace_back(judged.address, pci_get_dev(access_, 0, bus, device, function));
        }
    }
    closedir(listing);
    return true;
}

// The functions of libpci's own scan (its other methods), each in the
// ranges of a BIOS address or left out with a note.
void LibpciMachine::ListScannedFunctions(MachineModel& model) {
    pci_scan_bus(access_);
    for (pci_dev* device = access_->devices; device != nullptr; device = device->next) {
        if (device->domain != 0) {
            ++model.otherDomainFunctions;
            continue;
        }
        const bool deviceOutOfRange = device->dev > 0x1F;
        if (deviceOutOfRange || device->func > 7) {
            std::fprintf(stderr,
                         "busroll: libpci: %02x:%02x.%x left out: %s %x out of range (%s)\n",
                         device->bus, device->dev, device->func,
                         deviceOutOfRange ? "device" : "function",
                         deviceOutOfRange ? device->dev : device->func,
                         deviceOutOfRange ? "00-1f" : "0-7");
            continue;
        }
        devices_.emplace_back(MakeBusDevFn(device->bus, device->dev, device->func), device);
    }
}

// A function given twice is refused, as a machine file that gives one twice.
bool LibpciMachine::RefuseRepeats(std::string& error) {
    const auto repeat = std::adjacent_find(
        devices_.begin(), devices_.end(),
        [](const auto& a, const auto& b) { return a.first == b.first; });
    if (repeat == devices_.end()) {
        return true;
    }
    uint16_t bus, device, function;
    SplitBusDevFn(repeat->first, bus, device, function);
    char text[64];
    std::snprintf(text, sizeof text, "function %02x:%02x.%u given twice", bus, device, function);
    error = text;
    ForgetDevices();
    return false;
}

bool LibpciMachine::Load(const LibpciSource& source, const LibpciRules& rules,
                         MachineModel& model, std::string& error) {
    rules_ = rules;
    access_ = pci_alloc();
    access_->error = OnLibpciError;
    access_->warning = OnLibpciWarning;
    access_->debug = OnLibpciWarning;
    access_->buscentric = 1;  // no sysfs attributes: the bytes are all this program reads
    if (!source.method.empty()) {
        const int method = pci_lookup_method(const_cast<char*>(source.method.c_str()));
        if (method < 0) {
            error = "no libpci access method " + source.method;
            return false;
        }
        access_->method = static_cast<unsigned>(method);
    }
    for (const auto& [name, value] : source.parameters) {
        pci_set_param(access_, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    }
    std::jmp_buf landing;
    errorLanding = &landing;
    if (setjmp(landing) != 0) {
        errorLanding = nullptr;
        error = errorMessage;
        abandonedAccesses = new AbandonedAccess{access_, abandonedAccesses};
        access_ = nullptr;
        return false;
    }
    pci_init(access_);
    if (access_->method == PCI_ACCESS_SYS_BUS_PCI) {
        if (!ListSysfsFunctions(model, error)) {
            errorLanding = nullptr;
            return false;
        }
    } else {
        ListScannedFunctions(model);
    }
    errorLanding = nullptr;
    // Neither lists the functions in a promised order; the model takes them
    // in ascending bus, device, function order.
    std::sort(devices_.begin(), devices_.end());
    if (!RefuseRepeats(error)) {
        return false;
    }
    for (const auto& [address, device] : devices_) {
        ConfigSpace& space = model.AddWithRestPending(address);
        space.extendedPending = true;
        uint8_t header[kHeaderBytes];
        if (pci_read_block(device, 0, header, kHeaderBytes)) {
            GiveBytes(space, 0, header, kHeaderBytes);
        }
    }
    model.restFill = [this](BusDevFn address, ConfigSpace& space) { FillRest(address, space); };
    model.extendedFill = [this](MachineModel& owner, BusDevFn address, ConfigSpace& space) {
        FillExtended(owner, address, space);
    };
    model.writeThrough = [this](BusDevFn address, unsigned offset, uint32_t value) {
        return WriteThrough(address, offset, value);
    };
    return true;
}

pci_dev* LibpciMachine::Device(BusDevFn address) const {
    const auto found = std::lower_bound(devices_.begin(), devices_.end(),
                                        std::pair<BusDevFn, pci_dev*>(address, nullptr));
    return found != devices_.end() && found->first == address ? found->second : nullptr;
}

void LibpciMachine::FillRest(BusDevFn address, ConfigSpace& space) {
    uint8_t rest[kSpaceBytes - kHeaderBytes];
    if (pci_read_block(Device(address), kHeaderBytes, rest, sizeof rest)) {
        GiveBytes(space, kHeaderBytes, rest, sizeof rest);
        return;
    }
    if (!rules_.root && rules_.noteRefusals && !restRefusalNoted_) {
        restRefusalNoted_ = true;
        std::fprintf(stderr, "busroll: reading the PIRQ route registers needs root (Linux gives "
                             "other users the first 64 bytes of configuration space)\n");
    }
}

// The bytes at 100h-FFFh in one read of the function's configuration space
// (its sysfs config file, 4096 bytes for a PCI Express function as root);
// a space of 256 bytes or fewer, or a read that fails, gives none of them,
// and the window then reads 00h there as where a machine file gives none.
void LibpciMachine::FillExtended(MachineModel& model, BusDevFn address, ConfigSpace& space) {
    uint8_t extended[kExtendedSpaceEnd - kSpaceBytes];
    if (!pci_read_block(Device(address), kSpaceBytes, extended, sizeof extended)) {
        if (rules_.noteRefusals) {
            uint16_t bus, device, function;
            SplitBusDevFn(address, bus, device, function);
            std::fprintf(stderr,
                         "busroll: %02x:%02x.%u: Linux gives no bytes at 100h-FFFh of its "
                         "configuration space%s\n",
                         bus, device, function,
                         rules_.root ? "" : " (it gives other users the first 64)");
        }
        return;
    }
    for (int i = 0; i < static_cast<int>(sizeof extended); ++i) {
        model.GiveExtended(space, static_cast<unsigned>(kSpaceBytes + i), extended[i]);
    }
}

std::optional<uint32_t> LibpciMachine::WriteThrough(BusDevFn address, unsigned offset,
                                                    uint32_t value) {
    ++writes_.tried;
    if (!rules_.root) {
        ++writes_.failed;
        writes_.refused = true;
        return std::nullopt;
    }
    pci_dev* device = Device(address);
    errno = 0;  // sysfs leaves the open's or the pwrite's errno; a short write leaves none
    if (!pci_write_long(device, static_cast<int>(offset), value)) {
        if (writes_.failed++ == 0) {
            writes_.firstError = errno;
        }
    }
    return pci_read_long(device, static_cast<int>(offset));  // what the register holds now
}
