#pragma once
// A persistent call set in the scene file, as buttons and input fields hold them:
//   { "target": "<object ref>", "component": "TypeName", "method": "MethodName", "arg": 3 }
// "arg" is optional (int, float, string or bool, matching the method's parameter). The component
// "GameObject" with the method "SetActive" (bool) shows or hides the target object itself.
// The scene loader checks the type, the method and the argument, and that the target has the component.
#include <functional>
#include <string>

#include "platform/GameObject.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

struct UIBinding {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    Json arg;  // null when the binding passes none

    // Calls the method. `dynamicArg` (an input field's new text) is passed when the binding has no
    // argument of its own and the method takes one of that kind. Returns false (one stderr line) when
    // the target, component or method is gone.
    bool Invoke(const Json* dynamicArg = nullptr) const;
    bool Matches(const std::string& type, const std::string& methodName) const {
        return component == type && method == methodName;
    }
};

template <>
struct Codec<UIBinding> {
    static void Read(const Json& j, UIBinding& v, ReadCtx& c);
    static Json Write(const UIBinding& v, WriteCtx& c);
    static const char* Name() { return "binding"; }
};

}  // namespace orb
