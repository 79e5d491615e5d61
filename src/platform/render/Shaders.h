#pragma once
// Shader programs. Each is one GLSL text holding both stages, compiled twice with a generated header:
// "#version 330 core" on the desktop, "#version 300 es" plus default precisions on phones, and a
// VERTEX / FRAGMENT define that selects the stage. The body sticks to the common subset of the two
// (explicit attribute and output locations, texture(), no uniform blocks, no desktop-only built-ins).
#include <string>
#include <vector>

namespace orb {

enum class GlslDialect { Desktop330, Es300 };
enum class ShaderStage { Vertex, Fragment };

struct ShaderProgramSource {
    const char* name;
    const char* body;  // both stages
};

// Every program the renderer builds: "lit", "depth", "particle", "ui", "present".
const std::vector<ShaderProgramSource>& ShaderPrograms();
const ShaderProgramSource* FindShaderProgram(const std::string& name);

// The complete text one stage compiles from.
std::string ShaderStageText(const ShaderProgramSource& p, ShaderStage stage, GlslDialect dialect);

// Attribute locations shared by every program and the vertex layouts that feed them.
enum ShaderAttrib { kAttribPosition = 0, kAttribNormal = 1, kAttribUv = 2, kAttribColor = 3 };

}  // namespace orb
