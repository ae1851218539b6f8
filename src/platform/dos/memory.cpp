// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// DOS side of the seam: what the compiler calls, as no library stands behind the .COM.
// The four memory functions that the compiler may call. String instructions
// with 16-bit addressing: every object lies inside our one segment, and DS
// and ES both hold it.
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* result = destination;
    asm volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (destination <= source || static_cast<const char*>(source) + count <= destination) {
        return memcpy(destination, source, count);
    }
    // Overlap with the destination above: copy from the last byte down.
    char* last = static_cast<char*>(destination) + count - 1;
    const char* sourceLast = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld"
                 : "+D"(last), "+S"(sourceLast), "+c"(count)
                 :
                 : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* result = destination;
    asm volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
    return result;
}

int memcmp(const void* first, const void* second, size_t count) {
    const unsigned char* a = static_cast<const unsigned char*>(first);
    const unsigned char* b = static_cast<const unsigned char*>(second);
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

}  // extern "C"
