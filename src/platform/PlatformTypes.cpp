/*
 * Fills the TypeRegistry with the engine's component types so that they can be found by name, once
 * the engine systems and the procedural meshes are set up. Each StaticType() call supplies a
 * type's description, and the registry keeps that description's address under the type's name.
 * Hooks for the UI, adverts and screen capture go in last.
 */
#include "platform/PlatformTypes.h"

#include "platform/Boot.h"
#include "platform/Camera.h"
#include "platform/Mesh.h"
#include "platform/Transform.h"
#include "platform/audio/AudioSource.h"
#include "platform/fx/Animator.h"
#include "platform/fx/ParticleEffect.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ProceduralMeshes.h"
#include "platform/render/RenderSettings.h"
#include "platform/services/Ads.h"
#include "platform/services/ScreenCapture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"

namespace orb {

void RegisterPlatformTypes() {
    InstallEngineSystems();
    RegisterProceduralMeshes();
    // Entries are keyed by type name, so the order of the Add lines makes no difference to
    // lookups. A base type's fields are reached through TypeInfo::base, not through the registry,
    // so a base needs a line here only if it must be found by its own name.
    TypeRegistry::Add(Transform::StaticType());
    TypeRegistry::Add(MeshFilter::StaticType());
    TypeRegistry::Add(MeshRenderer::StaticType());
    TypeRegistry::Add(Light::StaticType());
    TypeRegistry::Add(RenderSettings::StaticType());
    TypeRegistry::Add(Camera::StaticType());
    TypeRegistry::Add(RigidBody::StaticType());
    TypeRegistry::Add(BoxCollider::StaticType());
    TypeRegistry::Add(SphereCollider::StaticType());
    TypeRegistry::Add(CapsuleCollider::StaticType());
    TypeRegistry::Add(CylinderCollider::StaticType());
    TypeRegistry::Add(MeshCollider::StaticType());
    TypeRegistry::Add(CircleCollider2D::StaticType());
    TypeRegistry::Add(BoxCollider2D::StaticType());
    TypeRegistry::Add(RectTransform::StaticType());
    TypeRegistry::Add(Canvas::StaticType());
    TypeRegistry::Add(Image::StaticType());
    TypeRegistry::Add(Text::StaticType());
    TypeRegistry::Add(Button::StaticType());
    TypeRegistry::Add(InputField::StaticType());
    TypeRegistry::Add(AudioSource::StaticType());
    TypeRegistry::Add(ParticleEffect::StaticType());
    TypeRegistry::Add(Animator::StaticType());
    // Runs after the last Add, so the types above can already be looked up by name.
    UI::InstallScriptHooks();
    Ads::InstallScriptHooks();
    ScreenCapture::InstallScriptHooks();
}

}  // namespace orb
