/*
 * Reads the game controller's turn and level state through its reflection data. A field is found
 * by name, its registered writer turns the value into Json, and the accessor takes the type it
 * wants from that. Each accessor keeps its FieldInfo in a static, so the search by name runs once
 * and later calls only read the value.
 */
#include "selfplay/ControllerView.h"

#include <cassert>
#include <string>

#include "core/MagnetGameController.h"
#include "platform/Reflect.h"

namespace orb::selfplay {

namespace {

// Looked up once: the registry lives for the whole process.
const FieldInfo& Field(const char* name) {
    // The compiler does not check these names, so renaming a registered field in the controller
    // means changing the accessor's string here too.
    const FieldInfo* f = MagnetGameController::StaticType().FindField(name);
    assert(f && "the controller registers its turn flags");
    return *f;
}

Json Read(const MagnetGameController& c, const FieldInfo& f) {
    WriteCtx ctx;
    return f.write(static_cast<const Component*>(&c), ctx);
}

}  // namespace

bool ControllerView::isFirstPlayer() const {
    static const FieldInfo& f = Field("isFirstPlayer");
    return Read(c_, f).get<bool>();
}
bool ControllerView::isSecondPlayer() const {
    static const FieldInfo& f = Field("isSecondPlayer");
    return Read(c_, f).get<bool>();
}
bool ControllerView::isTurn() const {
    static const FieldInfo& f = Field("isTurn");
    return Read(c_, f).get<bool>();
}
bool ControllerView::matchDecided() const {
    static const FieldInfo& f = Field("matchDecided");
    return Read(c_, f).get<bool>();
}
bool ControllerView::isCompleted() const {
    static const FieldInfo& f = Field("isCompleted");
    return Read(c_, f).get<bool>();
}
int ControllerView::temp() const {
    static const FieldInfo& f = Field("temp");
    return Read(c_, f).get<int>();
}

float ControllerView::timeLeft() const {
    static const FieldInfo& f = Field("timeLeft");
    return Read(c_, f).get<float>();
}

}  // namespace orb::selfplay
