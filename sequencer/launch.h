// What the launch keeps after the hand-over: WinExec's result of each start and its key,
// so that a program which the platform's watch says failed at once is named by its key.
#pragma once

#include "platform/types.h"

constexpr int16_t WATCHED_PROGRAMS = 32;

struct LaunchState {
    UINT Started[WATCHED_PROGRAMS] = {};
    int16_t Keys[WATCHED_PROGRAMS] = {};
    int16_t Count = 0;
};
extern LaunchState Launch;
