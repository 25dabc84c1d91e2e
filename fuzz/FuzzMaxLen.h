// A target's default -max_len, put in front of the run's own arguments
// unless the run gives one itself. Called from LLVMFuzzerInitialize.
#pragma once

#include <cstring>
#include <vector>

inline void DefaultMaxLen(int *argc, char ***argv, const char *option) {
    static std::vector<char *> args;
    static char flag[32];
    for (int i = 0; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
    std::strncpy(flag, option, sizeof flag - 1);
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
}
