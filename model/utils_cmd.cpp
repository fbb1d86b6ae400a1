/*
 * Stateless helpers: a choice between two texts, joining a list with a separator and an optional
 * per-item transform, the larger of two integers, and the 32-bit FNV-1a hash as a number or as
 * decimal text.
 */
#include "model/utils_cmd.h"

#include <array>
#include <charconv>

std::string iif(bool condition, std::string_view whenTrue, std::string_view whenFalse) {
    return std::string(condition ? whenTrue : whenFalse);
}

std::string join(std::string_view separator, const TStrings& list, TPrepareFunction prepare) {
    std::string out;
    if (prepare == nullptr) {
        // The exact length is known only without prepare, whose output may differ in size; for ",
        // " and {"a","bb","c"} it is 2 * 2 + 4 = 8.
        size_t size = list.empty() ? 0 : separator.size() * (list.size() - 1);
        for (const std::string& item : list) size += item.size();
        out.reserve(size);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.append(separator);
        if (prepare != nullptr)
            out.append(prepare(list[i]));
        else
            out.append(list[i]);
    }
    return out;
}

int32_t maxint(int32_t a, int32_t b) noexcept { return a > b ? a : b; }

uint32_t FNV1aHash32(std::string_view s) noexcept {
    // These are the standard 32-bit FNV offset basis and prime.
    uint32_t hash = 2166136261u;
    for (const char c : s) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string FNV1aHash(std::string_view s) {
    // Ten chars hold the widest value, 4294967295.
    std::array<char, 10> digits{};
    const auto [end, ec] =
        std::to_chars(digits.data(), digits.data() + digits.size(), FNV1aHash32(s));
    return std::string(digits.data(), end);
}
