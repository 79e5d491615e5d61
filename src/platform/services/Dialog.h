#pragma once
// The platform's yes/no question, as a phone's system dialog asks it: a dimmed screen, the question
// and two buttons. One at a time; the game hears only Yes (the callback), No just closes it, and so
// do Escape and Back. The game is paused while it asks. It lives above the game's UI and across
// scene reloads until answered.
// Events: `dialog` {action: "ask" | "yes" | "no", text}.
#include <functional>
#include <string>

namespace orb {

namespace Dialog {
// Adds its key handling to the UI phase, after the UI's own system; once per boot.
void Install();
// False (nothing shown) while another question is open.
bool Ask(const std::string& question, std::function<void()> onYes);
bool open();
// The same as tapping Yes or No; nothing when none is open.
void AnswerYes();
void AnswerNo();
// Closes without an answer (new run, tests).
void Reset();
}  // namespace Dialog

}  // namespace orb
