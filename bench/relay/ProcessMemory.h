#pragma once

#include <cstdio>

// Hands each line of /proc/PID/FILE to `match` until it returns true.
// Returns false if the file cannot be read.
template <class Match>
bool ScanProcFile(int pid, const char* file, Match match) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (match(line)) break;
    }
    std::fclose(f);
    return true;
}

// Resident memory of a process, in KiB (0 if unknown).
inline long ReadRssKiB(int pid) {
    long kib = 0;
    ScanProcFile(pid, "status", [&](const char* line) {
        return std::sscanf(line, "VmRSS: %ld kB", &kib) == 1;
    });
    return kib;
}
