// A statement of the project's generator, made once and kept in the benchmark data folder, so
// that every benchmark and every run of it reads the same bytes. The file name is the cache key:
// the same name must always be asked for with the same arguments.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The generator's path; the environment variable of the same name overrides the built-in one.
inline std::string StatementGenerator() {
    const char* given = std::getenv("TARNWICK_GENERATOR");
    return given != nullptr && *given != '\0' ? given : TARNWICK_GENERATOR;
}

// The benchmark data file name, made by write(part) when it is missing or older than source: a
// changed source may give other bytes. write fills the path it is given and returns whether it
// succeeded; the file is written under a name of this process's own and renamed when complete,
// so that a run stopped half way, or another benchmark making the same file at the same time,
// never leaves a partial file under the final name. A failure ends the program.
template <typename TWrite>
std::string CachedBenchFile(const std::string& name, const std::filesystem::path& source,
                            TWrite&& write) {
    namespace fs = std::filesystem;
    const fs::path folder = TARNWICK_BENCH_DATA;
    fs::create_directories(folder);
    const fs::path file = folder / name;
    std::error_code error;
    const auto made = fs::last_write_time(file, error);
    if (!error) {
        const auto changed = fs::last_write_time(source, error);
        if (error || changed <= made) return file.string();
    }
    const fs::path part = folder / (name + "." + std::to_string(getpid()) + ".part");
    if (!write(part) || !fs::exists(part)) {
        fs::remove(part, error);
        std::fprintf(stderr, "cannot make %s from %s\n", name.c_str(), source.c_str());
        std::exit(1);
    }
    fs::rename(part, file);
    return file.string();
}

// A statement of the generator (python3 needed).
inline std::string GeneratedStatement(const std::string& name, const std::string& arguments) {
    const std::string generator = StatementGenerator();
    return CachedBenchFile(name, generator, [&](const std::filesystem::path& part) {
        const std::string command = "python3 '" + generator + "' " + arguments + " --out '" +
                                    part.string() + "' > /dev/null";
        return std::system(command.c_str()) == 0;
    });
}
