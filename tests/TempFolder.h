// A folder of one test's own for the files it writes. CTest runs every case as a process of its
// own, in parallel, so a fixed name in the shared temporary folder would let one case read
// another's bytes; this folder's name is made unique by the system, and the folder goes, with
// everything in it, when the object does.
#pragma once

#include <stdlib.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        FPath = pattern;
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }

    const std::filesystem::path& Path() const noexcept { return FPath; }
    // The path of name inside the folder.
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return FPath / name;
    }
    // Writes bytes, exactly, to a file of that name inside the folder and returns its path.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const {
        const std::filesystem::path path = FPath / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
        return path;
    }

private:
    std::filesystem::path FPath;
};
