// A statement of the project's generator, made once and kept in the benchmark data folder, so
// that every benchmark and every run of it reads the same bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string GeneratedStatement(const char* name, const char* arguments) {
    const std::filesystem::path folder = TARNWICK_BENCH_DATA;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    if (!std::filesystem::exists(file)) {
        const std::string command = std::string("python3 '") + TARNWICK_GENERATOR + "' " +
                                    arguments + " --out '" + file.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file)) {
            std::fprintf(stderr, "cannot generate %s\n", name);
            std::exit(1);
        }
    }
    return file.string();
}
