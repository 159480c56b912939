// What a call in this process writes to standard error, for the tests of the reasons the
// port layer gives.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

// What a call writes to standard error, caught in a file.
template <class Call>
std::string StandardErrorOf(Call call) {
    fflush(stderr);
    FILE* caught = tmpfile();
    int saved = dup(STDERR_FILENO);
    dup2(fileno(caught), STDERR_FILENO);
    call();
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    rewind(caught);
    for (int c; (c = fgetc(caught)) != EOF;) text += static_cast<char>(c);
    fclose(caught);
    return text;
}
