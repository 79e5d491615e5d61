#pragma once
// What the running program calls itself, for the engine's own messages. The executable fills it once
// at start, before anything is opened or printed; the engine only reads it. The defaults are neutral
// so an engine test or tool reads sensibly without a product.
#include <string>

namespace orb {

struct Product {
    static inline std::string name = "game";     // "not a game settings store"
    static inline std::string article = "a";     // the article that goes with the name
    static inline std::string command = "game";  // the executable, in hints and log prefixes
    static std::string Article() { return article + " " + name; }
};

}  // namespace orb
