#pragma once
// The state of a run as JSON: time, frame, screen, every object with its transform and registered
// component fields, stored settings and the event log. Same seed and script, same bytes: objects in
// hierarchy order, references as paths, numbers in their stable printed form.
#include <string>

#include "platform/Reflect.h"

namespace orb::script {

Json Snapshot();
// Indented, newline-terminated.
std::string SnapshotText();

}  // namespace orb::script
