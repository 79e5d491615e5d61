// Reward notes fly into their target in 0.45 s with a sound of their own pitch; pop-in on showing.
#include "results/NoteScript.h"

#include "menus/MenuScene.h"
#include "platform/audio/AudioSource.h"
#include "results/ScaleOnEnable.h"

namespace orb::test {
namespace {

// Checks how a reward note behaves from the moment it is sent off until it is gone, and how the
// pop-in component restores an object's scale when it is shown. Each test loads the answered menu
// scene, builds its objects by hand and advances time in steps. Sounds are read back from the
// global event log, which keeps growing, so a test notes the log's size first and looks only at
// what was added after it.
class RewardNotes : public MenuScene {
protected:
    // The starting scale of 0.2 leaves room to see the note grow, and the clip name is what
    // NotePitches filters on.
    GameObject* MakeNote(Vec3 at, Vec3 euler) {
        GameObject* note = World::Get().CreateObject("Note");
        note->transform()->SetPosition(at);
        note->transform()->SetLocalEulerAngles(euler);
        note->transform()->SetLocalScale({0.2f, 0.2f, 0.2f});
        note->AddComponent<AudioSource>()->clip = AudioClip{"note"};
        note->AddComponent<NoteScript>();
        return note;
    }
    // Takes the log size from before the action as mark; entries of other kinds, clips or actions
    // are skipped.
    static std::vector<float> NotePitches(size_t mark) {
        std::vector<float> out;
        for (size_t k = mark; k < EventLog::All().size(); ++k) {
            const Json& e = EventLog::All()[k];
            if (e["kind"] == "sound" && e.value("clip", "") == "note" && e.value("action", "") == "play")
                out.push_back(e["pitch"].get<float>());
        }
        return out;
    }
};

TEST_F(RewardNotes, NoteGrowsFliesIntoTheTargetAndVanishes) {
    for (double fps : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE(fps);
        fps_ = fps;
        ResetEngine();
        LoadAnswered();
        GameObject* target = World::Get().CreateObject("Target");
        // Away from the origin, so a local position of 0 can only come from flying to the target.
        target->transform()->SetPosition({5, 1, -2});
        const Ref<GameObject> note(MakeNote({0, 0, 0}, {0, 0, 70}));
        const size_t mark = EventLog::All().size();
        note->GetComponent<NoteScript>()->Move(target->transform());

        RunSeconds(0.1);
        EXPECT_NEAR(note->transform()->localScale().x, 1, 1e-4) << "grown";
        EXPECT_EQ(note->transform()->parent(), target->transform());
        const std::vector<float> pitches = NotePitches(mark);
        ASSERT_EQ(pitches.size(), 1u);
        EXPECT_GE(pitches[0], 1.0f);
        EXPECT_LE(pitches[0], 1.5f);

        // 0.35 s in total: the flight and the turn back from 70 degrees are over, but the shrink
        // is not.
        RunSeconds(0.25);
        EXPECT_NEAR(note->transform()->localPosition().x, 0, 1e-4);
        EXPECT_NEAR(note->transform()->localPosition().y, 0, 1e-4);
        EXPECT_NEAR(note->transform()->localEulerAngles().z, 0, 1e-2);
        RunSeconds(0.1);
        // The Ref turns false once its object is destroyed.
        EXPECT_FALSE(note) << "gone as the shrink ends";
    }
}

TEST_F(RewardNotes, EachNotePicksItsOwnPitchAndNoneWithSoundOff) {
    LoadAnswered();
    GameObject* target = World::Get().CreateObject("Target");
    size_t mark = EventLog::All().size();
    for (int k = 0; k < 8; ++k) MakeNote({float(k), 0, 0}, {})->GetComponent<NoteScript>()->Move(target->transform());
    RunSeconds(0.2);
    std::vector<float> pitches = NotePitches(mark);
    ASSERT_EQ(pitches.size(), 8u);
    std::sort(pitches.begin(), pitches.end());
    EXPECT_GT(pitches.back() - pitches.front(), 0.05f) << "not one pitch for all";
    for (float p : pitches) {
        EXPECT_GE(p, 1.0f);
        EXPECT_LE(p, 1.5f);
    }

    gm().isSound = false;
    mark = EventLog::All().size();
    const Ref<GameObject> silent(MakeNote({}, {}));
    silent->GetComponent<NoteScript>()->Move(target->transform());
    RunSeconds(0.5);
    EXPECT_TRUE(NotePitches(mark).empty());
    EXPECT_FALSE(silent) << "it still flies and goes";
}

TEST_F(RewardNotes, ANoteWhoseTargetIsGoneDisappears) {
    LoadAnswered();
    GameObject* target = World::Get().CreateObject("Target");
    const Ref<GameObject> note(MakeNote({}, {}));
    note->GetComponent<NoteScript>()->Move(target->transform());
    World::Get().Destroy(target);
    // Well short of the 0.45 s of a full flight, so a normal ending cannot explain the note being
    // gone.
    RunSeconds(0.2);
    EXPECT_FALSE(note);
}

TEST_F(RewardNotes, ScaleOnEnablePopsInEachTimeItIsShown) {
    LoadAnswered();
    GameObject* g = World::Get().CreateObject("Popper");
    // Inactive before the component is added, so that showing it happens at a chosen moment, with
    // the scale already 0.
    g->SetActive(false);
    g->AddComponent<ScaleOnEnable>();
    g->transform()->SetLocalScale({0, 0, 0});
    g->SetActive(true);
    RunSeconds(0.1);
    const float mid = g->transform()->localScale().x;
    EXPECT_GT(mid, 0.1f);
    EXPECT_LT(mid, 1.0f);
    RunSeconds(0.15);
    EXPECT_FLOAT_EQ(g->transform()->localScale().x, 1);

    // Already at 1: no visible change; shown smaller again: it pops in again.
    g->SetActive(false);
    // Had the pop-in restarted from 0, the scale would still be below 1 after 0.1 s, as it was
    // above.
    g->SetActive(true);
    RunSeconds(0.1);
    EXPECT_FLOAT_EQ(g->transform()->localScale().x, 1);
    g->SetActive(false);
    g->transform()->SetLocalScale({0.5f, 0.5f, 0.5f});
    g->SetActive(true);
    RunSeconds(0.25);
    EXPECT_FLOAT_EQ(g->transform()->localScale().x, 1);
}

}  // namespace
}  // namespace orb::test
