/*
 * Formats into a fixed buffer and returns the length stored.
 */
#include <cstdio>

#include "platform/windows.h"

int wsprintf(char* buffer, int size, const char* format, ...) {
    if (buffer == nullptr || size <= 0) return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the uncut length: 12 characters into size 8 return 7.
    return n < size ? n : size - 1;
}
