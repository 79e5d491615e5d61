#pragma once
// The one layout scene files are written in, so an edit by hand and a rewrite by a tool give the
// same text and a diff shows only what changed. Any value whose one-line form fits the line is
// written on one line (vectors, colours, small records); longer objects and arrays take one member a
// line. A node's "children" always take one child a line, so the tree stays visible. Two-space indent,
// keys in their written order, a newline at the end.
#include <string>

#include "platform/Reflect.h"

namespace orb {

inline constexpr int kSceneLineWidth = 110;  // characters, indent included

std::string FormatSceneJson(const Json& j);

}  // namespace orb
