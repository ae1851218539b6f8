// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// Host side of the seam: how busroll's configuration writes ended.
#include "platform/linux/write_report.h"

#include <cstring>

// Builds the closing message from the tally of configuration writes, with a refusal taking
// precedence over the first errno as the reason.
std::string UnchangedRegistersLine(const ConfigWriteTally& writes) {
    if (writes.failed == 0) {
        return {};
    }
    std::string reason;
    if (writes.refused) {
        reason = "changing them needs root";
    } else if (writes.firstError != 0) {
        reason = std::strerror(writes.firstError);
    } else {
        // No errno was kept, and strerror(0) would name success as the reason.
        reason = "the configuration write failed";
    }
    // The failed count sets "register" and "was", the tried count "function": 1 of 3 gives
    // "register of 1 of 3 functions was".
    const bool one = writes.failed == 1;
    return std::string("busroll: the Command register") + (one ? "" : "s") + " of " +
           std::to_string(writes.failed) + " of " + std::to_string(writes.tried) + " function" +
           (writes.tried == 1 ? "" : "s") + (one ? " was" : " were") + " not changed: " + reason +
           "\n";
}
