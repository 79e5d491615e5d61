#pragma once
// The keyboard keys the game and its fields listen to, by the names scripts and recordings use.
// Escape and Back both mean "one step back": Back is the key a phone's back button reports.
#include <optional>
#include <string_view>
#include <utility>

namespace orb {

enum class Key { Escape, Back, Tab, Enter, Backspace, Left, Right, Home, End, F11 };

struct KeyPress {
    Key key = Key::Escape;
    bool shift = false;  // held when the key went down (Shift+Tab)
};

struct KeyNames {
    static constexpr std::pair<std::string_view, Key> all[] = {
        {"Escape", Key::Escape}, {"Back", Key::Back},           {"Tab", Key::Tab},   {"Enter", Key::Enter},
        {"Backspace", Key::Backspace}, {"Left", Key::Left},     {"Right", Key::Right}, {"Home", Key::Home},
        {"End", Key::End},       {"F11", Key::F11}};

    static std::string_view Name(Key k) {
        for (const auto& [n, key] : all)
            if (key == k) return n;
        return "?";
    }
    // "Tab" or "Shift+Tab"; nullopt for a name not in the table.
    static std::optional<KeyPress> Parse(std::string_view s) {
        KeyPress p;
        constexpr std::string_view shift = "Shift+";
        if (s.starts_with(shift)) {
            p.shift = true;
            s.remove_prefix(shift.size());
        }
        for (const auto& [n, key] : all)
            if (n == s) {
                p.key = key;
                return p;
            }
        return std::nullopt;
    }
};

}  // namespace orb
