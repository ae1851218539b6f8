// Host side of the seam: the simulated PC's machine-file loader.
// Reading a machine file: chunks from the file descriptor, cut into lines
// (LF or CR LF, the last line may lack its end) for the line parser.
#include "platform/host/machine_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/host/machine_parser.h"

namespace {

constexpr size_t kChunkBytes = 1 << 20;
// A line longer than this whose first bytes already decide its kind (a
// device name, a comment, a detail line) is not kept in full.
constexpr size_t kLongLine = 1 << 16;

class LineFeeder {
public:
    explicit LineFeeder(MachineTextParser& parser) : parser_(parser) {}

    // False at the first line that breaks a rule.
    bool Feed(const char* data, size_t size);
    // The last line, when the text does not end with a line end.
    bool End();

private:
    bool CompleteLine(std::string_view line);
    void Keep(const char* data, size_t size);

    MachineTextParser& parser_;
    std::string pending_;  // the start of a line that goes on in the next chunk
    bool pendingCut_ = false;
};

bool LineFeeder::Feed(const char* data, size_t size) {
    const char* end = data + size;
    while (data < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', end - data));
        if (lineEnd == nullptr) {
            Keep(data, end - data);
            return true;
        }
        bool ok = false;
        if (pending_.empty() && !pendingCut_) {
            ok = CompleteLine(std::string_view(data, lineEnd - data));
        } else {
            Keep(data, lineEnd - data);
            ok = CompleteLine(pending_);
            pending_.clear();
            pendingCut_ = false;
        }
        if (!ok) {
            return false;
        }
        data = lineEnd + 1;
    }
    return true;
}

bool LineFeeder::End() {
    if (pending_.empty() && !pendingCut_) {
        return true;
    }
    // No LF follows, so a CR here is no line end.
    return parser_.Line(pending_);
}

bool LineFeeder::CompleteLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return parser_.Line(line);
}

void LineFeeder::Keep(const char* data, size_t size) {
    if (pendingCut_) {
        // Only a NUL in the dropped part still matters; one kept NUL reports it.
        if (std::memchr(data, '\0', size) != nullptr && pending_.back() != '\0') {
            pending_.push_back('\0');
        }
        return;
    }
    pending_.append(data, size);
    // Only the first bytes are looked at, so that each chunk costs the same;
    // a line that they do not decide is kept whole.
    if (pending_.size() > kLongLine &&
        MachineTextParser::RestOfLineIrrelevant(std::string_view(pending_).substr(0, kLongLine))) {
        const bool nulInRest =
            std::memchr(pending_.data() + kLongLine, '\0', pending_.size() - kLongLine) != nullptr;
        pending_.resize(kLongLine);
        if (nulInRest) {
            pending_.push_back('\0');
        }
        pending_.shrink_to_fit();
        pendingCut_ = true;
    }
}

std::string SystemError(const std::string& name, const char* what) {
    return name + ": " + what + ": " + std::strerror(errno);
}

bool ReadAll(int fd, const std::string& name, LineFeeder& feeder, std::string& error) {
    const std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    for (;;) {
        const ssize_t got = read(fd, chunk.get(), kChunkBytes);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = SystemError(name, "cannot read");
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!feeder.Feed(chunk.get(), static_cast<size_t>(got))) {
            return false;
        }
    }
}

}  // namespace

bool LoadMachineFile(const std::string& path, MachineModel& model, std::string& error) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "<stdin>" : path;
    const int fd = standardInput ? 0 : open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = SystemError(name, "cannot open");
        return false;
    }
    model = MachineModel();
    MachineTextParser parser(name, model);
    LineFeeder feeder(parser);
    std::string readError;
    const bool ok = ReadAll(fd, name, feeder, readError) && feeder.End() && parser.Finish();
    if (!standardInput) {
        close(fd);
    }
    if (!ok) {
        error = readError.empty() ? parser.Error() : readError;
    }
    return ok;
}

bool ParseMachineText(std::string_view fileName, std::string_view text, MachineModel& model,
                      std::string& error) {
    model = MachineModel();
    MachineTextParser parser(fileName, model);
    LineFeeder feeder(parser);
    if (feeder.Feed(text.data(), text.size()) && feeder.End() && parser.Finish()) {
        return true;
    }
    error = parser.Error();
    return false;
}

MachineModel MachineFromText(std::string_view text) {
    MachineModel model;
    std::string error;
    if (!ParseMachineText("machine text", text, model, error)) {
        throw std::runtime_error(error);
    }
    return model;
}
