/*
 * Runs a note's flight as a chain of tween callbacks: grow, move under the target and fly, shrink,
 * destroy. Move returns while that chain is pending, so each callback holds Ref handles and tests
 * them before use, as the note or its target may be destroyed meanwhile.
 */
#include "results/NoteScript.h"

#include "core/GameManager.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "platform/audio/AudioSource.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(NoteScript, Component)

void NoteScript::Reflect(TypeBuilder<NoteScript>&) {}

void NoteScript::Move(Transform* t) {
    Ref<GameObject> note(gameObject());
    Ref<Transform> target(t);
    Tweens::Scale(transform(), Vec3{1, 1, 1}, kGrowSeconds).OnComplete([note, target] {
        if (!note) return;
        if (!target) {
            // Nothing left to fly into.
            World::Get().Destroy(note.get());
            return;
        }
        Transform* tr = note->transform();
        // Must come before the tweens below: they aim at local zero, which is the target's origin
        // only once the note is its child.
        tr->SetParent(target.get(), true);
        if (GameManager::i && GameManager::i->isSound)
            if (auto* sound = note->GetComponent<AudioSource>()) {
                sound->pitch = Random::Range(1.0f, 1.5f);
                sound->Play();
            }
        Tweens::LocalMove(tr, Vec3{0, 0, 0}, kFlySeconds);
        // Lasts as long as the move, so its completion marks the end of both.
        Tweens::LocalRotate(tr, Vec3{0, 0, 0}, kFlySeconds, RotateMode::Fast).OnComplete([note] {
            if (!note) return;
            Tweens::Scale(note->transform(), Vec3{0, 0, 0}, kShrinkSeconds).OnComplete([note] {
                if (note) World::Get().Destroy(note.get());
            });
        });
    });
}

}  // namespace orb
