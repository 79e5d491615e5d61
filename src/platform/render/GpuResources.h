#pragma once
// GL objects the renderer keeps: programs, uploaded meshes, sprite textures, render targets and the
// shadow map. Internal to the renderer (includes GL); every call needs the renderer's context current.
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/render/GL.h"
#include "platform/render/Shaders.h"

namespace orb {
struct Mesh;

namespace gpu {

// The dialect of the current context: ES 3.0 on phones (and when asked for), 3.3 core on desktops.
GlslDialect CurrentDialect();

class Program {
public:
    bool Build(const ShaderProgramSource& src, GlslDialect dialect, std::string& err);
    void Destroy();
    void Use() const { glUseProgram(id_); }
    // -1 for a uniform the compiler dropped; setting it is then a no-op, as GL defines.
    GLint U(const char* name);
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> uniforms_;
};

// Compiles one stage; the returned log names the program and stage on failure.
GLuint CompileStage(const ShaderProgramSource& src, ShaderStage stage, GlslDialect dialect, std::string& err);

struct MeshBuffers {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

// Meshes are uploaded once: MeshLibrary keeps each built mesh at a stable address for the run.
class MeshCache {
public:
    const MeshBuffers* Get(const Mesh* m);
    bool Has(const Mesh* m) const { return map_.count(m) != 0; }
    size_t size() const { return map_.size(); }
    void Clear();

private:
    std::unordered_map<const Mesh*, MeshBuffers> map_;
};

struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
};

// Sprites from assets/sprites/<name>.png, mipmapped, with premultiplied alpha (blend ONE, 1 - SRC_ALPHA). A missing or unreadable file is reported once on
// stderr and then drawn as if no sprite were set.
class TextureCache {
public:
    const Texture* Get(const std::string& spriteName);
    size_t size() const { return map_.size(); }  // missing ones included
    void Clear();

private:
    std::map<std::string, Texture> map_;  // id 0: known missing
};

// Decodes a PNG into RGBA8 rows, top row first.
bool LoadPng(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h);
std::string SpritePath(const std::string& spriteName);

// A multisampled colour + depth target resolved into a texture.
struct RenderTarget {
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    GLuint fbo = 0, colorTex = 0;
    int width = 0, height = 0, samples = 0;
    bool Ensure(int w, int h, int wantSamples, std::string& err);
    void Resolve() const;
    void Destroy();
};

struct ShadowMap {
    GLuint fbo = 0, depthTex = 0;
    int size = 0;
    bool Ensure(int size, std::string& err);
    void Destroy();
};

// Streams small vertex batches (particles, UI quads) through one buffer.
class DynamicBuffer {
public:
    // Layout: floats per vertex and (attribute, components) pairs in order.
    void Init(int floatsPerVertex, std::vector<std::pair<int, int>> attribs);
    void Draw(const std::vector<float>& vertices, GLenum mode = GL_TRIANGLES);
    // One upload, then several draws of vertex ranges from it (batches with different textures).
    void Upload(const std::vector<float>& vertices);
    void DrawRange(int firstVertex, int count, GLenum mode = GL_TRIANGLES);
    void Destroy();

private:
    GLuint vao_ = 0, vbo_ = 0;
    size_t capacity_ = 0;
    int stride_ = 0;
};

}  // namespace gpu
}  // namespace orb
