// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Reading a machine file: chunks from the file descriptor, cut into lines
// (LF or CR LF, the last line may lack its end) for the line parser.
#include "platform/machine_file/machine_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/machine_file/machine_parser.h"

namespace {

constexpr size_t kChunkBytes = 1 << 20;

// Cuts the text into lines for the parser. A line that goes on past the end
// of a chunk reaches the parser in pieces, so nothing of it is kept here.
class LineFeeder {
public:
    explicit LineFeeder(MachineTextParser& parser) : parser_(parser) {}

    // False at the first line that breaks a rule.
    bool Feed(const char* data, size_t size);
    // The last line, when the text does not end with a line end.
    bool End();

private:
    // False when the piece has already decided that the line breaks a rule.
    bool Piece(const char* data, size_t size);

    MachineTextParser& parser_;
    bool lineOpen_ = false;      // the parser has the start of a line
    bool carriageReturn_ = false;  // a CR ended the last chunk: held back
};

bool LineFeeder::Feed(const char* data, size_t size) {
    const char* end = data + size;
    if (carriageReturn_ && data < end) {
        carriageReturn_ = false;
        if (*data != '\n' && !Piece("\r", 1)) {
            return false;  // no line end, part of the line
        }
    }
    while (data < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', end - data));
        if (lineEnd == nullptr) {
            size_t rest = end - data;
            if (end[-1] == '\r') {
                carriageReturn_ = true;  // a CR LF may be cut between the chunks
                --rest;
            }
            return Piece(data, rest);
        }
        size_t length = lineEnd - data;
        if (length > 0 && lineEnd[-1] == '\r') {
            --length;
        }
        bool ok = false;
        if (lineOpen_) {
            parser_.LinePiece(std::string_view(data, length));
            lineOpen_ = false;
            ok = parser_.EndLine(false);
        } else {
            ok = parser_.Line(std::string_view(data, length));
        }
        if (!ok) {
            return false;
        }
        data = lineEnd + 1;
    }
    return true;
}

bool LineFeeder::Piece(const char* data, size_t size) {
    if (!lineOpen_) {
        parser_.BeginLine();
        lineOpen_ = true;
    }
    parser_.LinePiece(std::string_view(data, size));
    if (parser_.LineHasNul()) {
        lineOpen_ = false;
        return parser_.EndLine(false);
    }
    return true;
}

bool LineFeeder::End() {
    if (carriageReturn_) {
        carriageReturn_ = false;
        if (!Piece("\r", 1)) {  // no LF follows, so this CR is no line end
            return false;
        }
    }
    if (!lineOpen_) {
        return true;
    }
    lineOpen_ = false;
    return parser_.EndLine(true);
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

std::string ShownFileName(const std::string& path) {
    return path == "-" ? "<stdin>" : ShownText(path, false, kShownNameBytes);
}

bool LoadMachineFile(const std::string& path, MachineModel& model, std::string& error) {
    const bool standardInput = path == "-";
    const std::string name = ShownFileName(path);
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
                      std::string& error, size_t pieceBytes) {
    model = MachineModel();
    MachineTextParser parser(fileName, model);
    LineFeeder feeder(parser);
    const size_t piece = pieceBytes == 0 ? text.size() : pieceBytes;
    bool fed = true;
    for (size_t done = 0; fed && done < text.size(); done += piece) {
        fed = feeder.Feed(text.data() + done, std::min(piece, text.size() - done));
    }
    if (fed && feeder.End() && parser.Finish()) {
        return true;
    }
    error = parser.Error();
    return false;
}
