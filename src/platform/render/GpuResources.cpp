/*
 * Creates the GL objects that drawing needs and keeps them until they are released. The mesh and
 * texture caches upload on the first Get and return the stored entry afterwards, while the render
 * target and shadow map are rebuilt by Ensure only when their settings change. Builds that fail
 * report through err and tear down what they had made, so a later call starts clean. No destructor
 * frees the kept objects: Clear or Destroy must be called while the context is still current.
 * Several calls leave their texture, buffer or framebuffer bound, so callers should not count on
 * earlier bindings.
 */
#include "platform/render/GpuResources.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/Assets.h"
#include "platform/Mesh.h"

// Private copy: other modules may carry their own stb_image; static keeps the symbols apart.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace orb::gpu {

GlslDialect CurrentDialect() { return ContextIsDesktopGL() ? GlslDialect::Desktop330 : GlslDialect::Es300; }

// Returns a shader the caller must delete, or 0 with err filled in and the shader already deleted.
GLuint CompileStage(const ShaderProgramSource& src, ShaderStage stage, GlslDialect dialect, std::string& err) {
    std::string text = ShaderStageText(src, stage, dialect);
    GLuint s = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* p = text.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // GL's length counts the closing NUL, and some room is kept even when it reports 0.
        // Appending log.c_str() to the message then stops at that NUL.
        std::string log(len > 0 ? len : 1, '\0');
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        err = std::string("shader \"") + src.name + "\" " + (stage == ShaderStage::Vertex ? "vertex" : "fragment") +
              " stage: " + log.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool Program::Build(const ShaderProgramSource& src, GlslDialect dialect, std::string& err) {
    // The old program goes first, so a failed rebuild leaves id_ at 0 rather than keeping the
    // previous program.
    Destroy();
    GLuint vs = CompileStage(src, ShaderStage::Vertex, dialect, err);
    if (!vs) return false;
    GLuint fs = CompileStage(src, ShaderStage::Fragment, dialect, err);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // GL only marks an attached shader for deletion, so both stages live on until the program
    // itself is deleted, and no handles need keeping.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &len);
        std::string log(len > 0 ? len : 1, '\0');
        glGetProgramInfoLog(id_, static_cast<GLsizei>(log.size()), nullptr, log.data());
        err = std::string("shader \"") + src.name + "\" link: " + log.c_str();
        Destroy();
        return false;
    }
    return true;
}

void Program::Destroy() {
    if (id_) glDeleteProgram(id_);
    id_ = 0;
    // Locations belong to one linked program, so they must not outlive it.
    uniforms_.clear();
}

// Asks GL once per name and remembers the answer, including -1, so a dropped uniform costs no
// further queries.
GLint Program::U(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    GLint loc = glGetUniformLocation(id_, name);
    uniforms_.emplace(name, loc);
    return loc;
}

// Keyed by the mesh's address, so changes made to a mesh after its first upload are not seen until
// Clear. The returned pointer stays valid until then, because adding entries to an unordered_map
// does not move existing ones.
const MeshBuffers* MeshCache::Get(const Mesh* m) {
    if (!m || m->indices.empty()) return nullptr;
    auto it = map_.find(m);
    if (it != map_.end()) return &it->second;
    std::vector<float> v;
    v.reserve(m->positions.size() * 8);
    for (size_t i = 0; i < m->positions.size(); ++i) {
        Vec3 p = m->positions[i];
        // Short or absent arrays are filled in: a vertex without a normal points up, and one
        // without uvs gets the default Vec2.
        Vec3 n = i < m->normals.size() ? m->normals[i] : Vec3{0, 1, 0};
        Vec2 uv = i < m->uvs.size() ? m->uvs[i] : Vec2{};
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    MeshBuffers b;
    glGenVertexArrays(1, &b.vao);
    glBindVertexArray(b.vao);
    glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &b.ibo);
    // The vertex array records this binding, so the index buffer must be bound while b.vao is.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)), m->indices.data(),
                 GL_STATIC_DRAW);
    // Eight floats a vertex make 32 bytes: position at 0, normal at 12, uv at 24. This must match
    // the order in which v was filled.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(kAttribNormal);
    glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(kAttribUv);
    glVertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // Unbound so that a later index buffer binding cannot replace this mesh's own.
    glBindVertexArray(0);
    b.indexCount = static_cast<GLsizei>(m->indices.size());
    return &map_.emplace(m, b).first->second;
}

// Every pointer that Get has returned is invalid after this.
void MeshCache::Clear() {
    for (auto& [m, b] : map_) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
        glDeleteBuffers(1, &b.ibo);
    }
    map_.clear();
}

std::string SpritePath(const std::string& name) {
    // The length test needs a name in front of the extension. "coin" and "coin.png" both give
    // sprites/coin.png, while "coin.PNG" gets a second extension because the comparison is
    // case-sensitive.
    bool hasExt = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    return AssetPath("sprites/" + name + (hasExt ? "" : ".png"));
}

bool LoadPng(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h) {
    // Through the safe reader: a pipe under a sprite's name is refused rather than waited on.
    std::vector<uint8_t> png;
    // The decoder takes its length as an int, so larger files are refused before the cast.
    if (!ReadWholeFile(path, png) || png.size() > INT_MAX) return false;
    int n = 0;
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count
    // and is not used.
    stbi_uc* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
    if (!data) return false;
    // Widening w first keeps the whole product in size_t, where int could overflow.
    rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

const Texture* TextureCache::Get(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = map_.find(name);
    // An entry with id 0 is a remembered failure, so the file is not tried or reported again until
    // Clear.
    if (it != map_.end()) return it->second.id ? &it->second : nullptr;
    Texture t;
    std::vector<uint8_t> px;
    std::string path = SpritePath(name);
    if (!LoadPng(path, px, t.width, t.height)) {
        std::fprintf(stderr, "sprite \"%s\": cannot read %s\n", name.c_str(), path.c_str());
        map_.emplace(name, t);
        return nullptr;
    }
    // Premultiplied, so filtering and mipmaps never pull the colour of invisible texels into edges.
    // Most texels of a sprite are opaque, where the rounding leaves the colour as it is.
    for (size_t i = 0; i < px.size(); i += 4) {
        const int a = px[i + 3];
        if (a == 255) continue;
        // Adding 127 rounds to nearest: colour 100 at alpha 130 gives 13127 / 255 = 51, where
        // plain division would give 50. Alpha 0 always gives 0.
        for (int k = 0; k < 3; ++k) px[i + k] = static_cast<uint8_t>((px[i + k] * a + 127) / 255);
    }
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Levels built here rather than by glGenerateMipmap: a software driver compiles shaders for that
    // on first use, which cost the first frame a quarter of a second.
    int w = t.width, h = t.height, level = 0;
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> next;
    // Runs down to 1x1, since the mipmapped filter set below needs the full chain. A 5x3 sprite
    // gives levels of 2x1 and 1x1.
    while (w > 1 || h > 1) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        next.resize(static_cast<size_t>(nw) * nh * 4);
        // Each texel the mean of the 2x2 block above it (the last row or column of an odd size
        // stands in for its missing neighbour), rounded to nearest.
        for (int y = 0; y < nh; ++y) {
            // The clamp matters once a side has shrunk to 1: in a 4x1 level r0 and r1 are both row
            // 0, so each texel averages two neighbours counted twice.
            const uint8_t* r0 = &px[static_cast<size_t>(std::min(2 * y, h - 1)) * w * 4];
            const uint8_t* r1 = &px[static_cast<size_t>(std::min(2 * y + 1, h - 1)) * w * 4];
            uint8_t* out = &next[static_cast<size_t>(y) * nw * 4];
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1) * 4, x1 = std::min(2 * x + 1, w - 1) * 4;
                // The sum is done in int, at most 4 * 255 + 2 = 1022, so it cannot wrap. Values
                // 10, 11, 11 and 11 give 45 / 4 = 11. Averaging is right for colour as well
                // because it is already premultiplied.
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = static_cast<uint8_t>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) / 4);
            }
        }
        // The new level becomes the source of the next one, and the old storage is reused as the
        // output.
        px.swap(next);
        w = nw, h = nh;
        glTexImage2D(GL_TEXTURE_2D, ++level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return &map_.emplace(name, t).first->second;
}

void TextureCache::Clear() {
    for (auto& [n, t] : map_)
        if (t.id) glDeleteTextures(1, &t.id);
    map_.clear();
}

bool RenderTarget::Ensure(int w, int h, int wantSamples, std::string& err) {
    // Testing fbo as well makes a call after Destroy or a failure build again. This early return
    // binds nothing, whereas a rebuild leaves fbo bound.
    if (w == width && h == height && fbo && samples == wantSamples) return true;
    Destroy();
    width = w, height = h, samples = wantSamples;
    // With one sample or fewer msFbo stays 0, which is how Resolve knows there is nothing to copy.
    if (samples > 1) {
        glGenFramebuffers(1, &msFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glGenRenderbuffers(1, &msColor);
        glBindRenderbuffer(GL_RENDERBUFFER, msColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
        glGenRenderbuffers(1, &msDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            err = "multisampled target incomplete";
            Destroy();
            return false;
        }
    }
    glGenTextures(1, &colorTex);
    glBindTexture(GL_TEXTURE_2D, colorTex);
    // A null pointer reserves storage without filling it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
    if (samples <= 1) {
        // No multisampling available: draw straight into the resolve target, with its own depth.
        glGenRenderbuffers(1, &msDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        err = "resolve target incomplete";
        Destroy();
        return false;
    }
    return true;
}

// Copies colour only; depth stays in the multisampled target. Source and destination rectangles
// are equal because ES 3.0 requires that of a multisampled blit.
void RenderTarget::Resolve() const {
    if (!msFbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Later draws then land on the resolved image, with no depth buffer attached when
    // multisampling is on.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// Handles a half-built target, since each name is checked first. Zeroing the names makes a second
// call harmless.
void RenderTarget::Destroy() {
    if (msFbo) glDeleteFramebuffers(1, &msFbo);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (msColor) glDeleteRenderbuffers(1, &msColor);
    if (msDepth) glDeleteRenderbuffers(1, &msDepth);
    if (colorTex) glDeleteTextures(1, &colorTex);
    msFbo = msColor = msDepth = fbo = colorTex = 0;
    width = height = samples = 0;
}

bool ShadowMap::Ensure(int s, std::string& err) {
    if (fbo && size == s) return true;
    Destroy();
    size = s;
    glGenTextures(1, &depthTex);
    glBindTexture(GL_TEXTURE_2D, depthTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, s, s, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Hardware comparison with linear filtering: each tap is already a 2x2 PCF.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the result of comparing a reference depth with the stored one, passing
    // where the reference is less than or equal, so shaders must read this through a shadow
    // sampler.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
    // There is no colour attachment, so drawing and reading colour are switched off; desktop GL
    // may otherwise call the framebuffer incomplete. ES 3.0 has only the array form of the draw
    // call.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        err = "shadow map incomplete";
        Destroy();
        return false;
    }
    return true;
}

void ShadowMap::Destroy() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (depthTex) glDeleteTextures(1, &depthTex);
    fbo = depthTex = 0;
    size = 0;
}

// Attributes are packed in the order given. For component counts 2, 2 and 4 with eight floats a
// vertex, the offsets are 0, 8 and 16 bytes and the stride is 32.
void DynamicBuffer::Init(int floatsPerVertex, std::vector<std::pair<int, int>> attribs) {
    stride_ = floatsPerVertex * static_cast<int>(sizeof(float));
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    size_t offset = 0;
    for (auto [attrib, comps] : attribs) {
        glEnableVertexAttribArray(attrib);
        glVertexAttribPointer(attrib, comps, GL_FLOAT, GL_FALSE, stride_, reinterpret_cast<void*>(offset));
        offset += comps * sizeof(float);
    }
    glBindVertexArray(0);
}

void DynamicBuffer::Upload(const std::vector<float>& v) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    size_t bytes = v.size() * sizeof(float);
    if (bytes > capacity_) {
        // Doubling leaves room for growth: needing 100 bytes reserves 200, so a later 150 fits
        // without reallocating. The buffer keeps its name, so the vertex array stays valid.
        capacity_ = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
    }
    // Writes from the start, so each upload replaces the vertices that earlier ranges referred to.
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), v.data());
}

void DynamicBuffer::DrawRange(int first, int count, GLenum mode) {
    if (count <= 0) return;
    glBindVertexArray(vao_);
    glDrawArrays(mode, first, count);
    glBindVertexArray(0);
}

void DynamicBuffer::Draw(const std::vector<float>& v, GLenum mode) {
    if (v.empty()) return;
    Upload(v);
    // Init must have run, since the count divides by stride_: 48 floats at 32 bytes a vertex make
    // 6 vertices.
    DrawRange(0, static_cast<int>(v.size() * sizeof(float) / stride_), mode);
}

void DynamicBuffer::Destroy() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = vbo_ = 0;
    // Forces the next Upload after a new Init to allocate storage, as a new buffer has none.
    capacity_ = 0;
}

}  // namespace orb::gpu
