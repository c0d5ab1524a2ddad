#pragma once
// Random damage to wire bytes for the fuzz tests: a fixed seed makes every failure reproducible.

#include <random>
#include <string>

namespace brisel::test {

class WireMutator {
public:
    explicit WireMutator(unsigned seed) : random_(seed) {}

    // One to eight edits: overwrite, insert or erase bytes, or cut the text short.
    std::string Mutate(std::string text) {
        const int edits = 1 + static_cast<int>(random_() % 8);
        for (int i = 0; i < edits; ++i) {
            const size_t at = text.empty() ? 0 : random_() % text.size();
            switch (random_() % 4) {
                case 0:
                    if (!text.empty()) text[at] = static_cast<char>(random_());
                    break;
                case 1:
                    text.insert(at, 1, static_cast<char>(random_()));
                    break;
                case 2:
                    if (!text.empty()) text.erase(at, 1 + random_() % 16);
                    break;
                default:
                    text = text.substr(0, at);
                    break;
            }
        }
        return text;
    }
    unsigned Next() { return static_cast<unsigned>(random_()); }

private:
    std::mt19937 random_;
};

}  // namespace brisel::test
