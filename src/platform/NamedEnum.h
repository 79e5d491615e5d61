#pragma once
// Enum fields that scene files may write by name ("MiddleCenter") or by value (4).
#include <string>
#include <vector>

#include "platform/Reflect.h"
#include "platform/Suggest.h"

namespace orb {

template <class E, int N>
struct NamedEnumCodec {
    static void Read(const Json& j, E& v, ReadCtx& c, const char* const (&names)[N]) {
        if (j.is_string()) {
            const std::string s = j.get<std::string>();
            for (int k = 0; k < N; ++k)
                if (s == names[k]) { v = static_cast<E>(k); return; }
            std::string all;
            for (int k = 0; k < N; ++k) all += std::string(k ? ", " : "") + names[k];
            std::string near = Nearest(s, std::vector<std::string>(names, names + N));
            c.Error("unknown value \"" + s + "\"; " + (near.empty() ? "" : "did you mean \"" + near + "\"? ") + "expected one of " + all);
        } else if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() < N) {
            v = static_cast<E>(j.get<int>());
        } else {
            c.Error("expected name or 0.." + std::to_string(N - 1) + ", got " + JsonTypeName(j));
        }
    }
    static Json Write(const E& v, const char* const (&names)[N]) {
        int k = static_cast<int>(v);
        return (k >= 0 && k < N) ? Json(names[k]) : Json(k);
    }
};

// Declares Codec<E> for an enum whose names are listed in order of value. Written by name.
#define ORB_NAMED_ENUM_CODEC(E, ...) ORB_NAMED_ENUM_CODEC_WRITING(E, (NamedEnumCodec<E, kCount>::Write(v, kNames)), __VA_ARGS__)

// As ORB_NAMED_ENUM_CODEC, but written by value: for enums that scripts and snapshots already
// compare as numbers (`expect GameManager.modes == 0`).
#define ORB_NAMED_ENUM_CODEC_WRITTEN_AS_NUMBER(E, ...) ORB_NAMED_ENUM_CODEC_WRITING(E, (static_cast<int>(v)), __VA_ARGS__)

#define ORB_NAMED_ENUM_CODEC_WRITING(E, WRITTEN, ...)                                              \
    template <>                                                                                    \
    struct Codec<E> {                                                                              \
        static constexpr const char* kNames[] = {__VA_ARGS__};                                     \
        static constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]);                          \
        static void Read(const Json& j, E& v, ReadCtx& c) { NamedEnumCodec<E, kCount>::Read(j, v, c, kNames); } \
        static Json Write(const E& v, WriteCtx&) { return Json WRITTEN; }                          \
        static const char* Name() { return "enum"; }                                              \
    };

}  // namespace orb
