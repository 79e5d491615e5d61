#pragma once
// The match on the board: trays, hands, pointer input and placement, the collision list and its
// take-back, the turn state of two-player and computer matches, and the match's screens and labels.
// Rebuilt with the scene on every reload; magnets, the countdown, the loading screen and the result
// screens reach it through `i`.
//
// The behaviour is split by concern over several files:
//   MagnetGameController.cpp          creation, first frame, per-frame order
//   MagnetGameController_Collisions   collision list and hit effect
//   MagnetGameController_Pointer      pointer input, drop marker, placement and landings
//   MagnetGameController_Picking      picking with the hands, solo tray fill-in
//   MagnetGameController_TakeBack     take-back of collided magnets
//   MagnetGameController_SceneCheck   what a scene must hold for a match to be playable
//   src/match/..._Solo, _TwoPlayer, _AI   level and match flows, turn clock, computer opponent
//   src/menus/..._Menu                menu handlers
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

class AudioSource;
struct BuiltScene;
class Image;
class Magnet;
class ParticleEffect;
class Text;

class MagnetGameController : public Component {
    ORB_COMPONENT(MagnetGameController)
    friend struct MagnetGameControllerProbe;  // tests reach the internal steps through it

public:
    // Tags and owner marks
    static constexpr const char* kAreaTag = "Area";
    static constexpr const char* kMagnetTag = "Magnet";
    static constexpr const char* kPlacedMagnetTag = "PlacedMagnet";
    static constexpr const char* kPlayer1 = "player 1";
    static constexpr const char* kPlayer2 = "player 2";

    // The live controller; a Ref reads null once a reload has destroyed its object.
    static inline Ref<MagnetGameController> i;

    // Errors for a scene whose controller could not play every level and match it offers.
    static void CheckScene(const BuiltScene& scene, std::vector<std::string>& errors);

    // Trays and lists
    std::vector<Ref<GameObject>> userMagnets;
    std::vector<Ref<GameObject>> userMagnetPlaces;
    std::vector<Ref<GameObject>> secondMagnetPlaces;
    std::vector<Ref<GameObject>> tempMagnets;
    std::vector<Ref<GameObject>> collidedMagnets;

    // Selection and placement
    bool selectMagnet = false;
    bool canPlay = false;
    Ref<GameObject> indicator;
    Ref<GameObject> Indicator1;
    Ref<GameObject> Indicator2;
    bool isFirstTime = false;

    // Counts
    int numberOfMagnets = 0;
    int numberOfMagnets1 = 0;
    int counter = 0;

    // Take-back
    bool moveBack = false;
    bool alreadyRunningBack = false;

    // Turns
    int difficultyCounter = 0;
    int difficultyCounterLimit = 0;
    Ref<Transform> raycastObject;

    // Hands
    Ref<GameObject> Hand;
    Ref<GameObject> Hand2;
    Ref<GameObject> Hand1;
    Ref<GameObject> Hand3;

    // Screens and labels
    Ref<GameObject> board;
    Ref<GameObject> timer;
    Ref<GameObject> number;
    Ref<Text> numberOfMagnetsText;
    Ref<GameObject> timer1;
    Ref<GameObject> home;
    Ref<GameObject> popUp;
    Ref<Text> popUpText;
    std::string popUptext;
    Ref<GameObject> MainMenu;
    Ref<GameObject> ModeSelection;
    Ref<GameObject> MatchSetting;
    Ref<GameObject> player1;
    Ref<GameObject> player2;
    Ref<Text> player1Name;
    Ref<Text> player2Name;
    Ref<Text> player1timelefttext;
    Ref<Text> player2timelefttext;
    Ref<Image> player1timeImage;
    Ref<Image> player2timeImage;
    Ref<GameObject> outOfTime;
    Ref<Text> outOfTimeText;

    // Audio and effects
    Ref<AudioSource> pickSfx;
    Ref<AudioSource> placedSfx;
    Ref<AudioSource> rollUp;
    Ref<AudioSource> typpingSfx;
    Ref<AudioSource> betSound;
    std::vector<AudioClip> betSounds;
    std::vector<AudioClip> CollideSounds;
    Ref<ParticleEffect> hitFx;
    Ref<ParticleEffect> confettiFx;

    // Lifecycle
    void Awake() override;
    void Start() override;
    void Update() override;

    // Collisions
    void AddInCollisionList(GameObject* o);
    void PlayParticle(Vec3 pos);

    // Level and match flows
    void OnPlayButtonClicked();
    Sequence CheckForCompletion(bool x);
    void StartTwoPlayer();
    void StartAIMatch();
    Sequence CheckCompleteForTwoPlayer(bool x);

    // Menu handlers
    void OnHomeButtonClicked();
    void OnSoloClickedClicked();
    void OnTwoPlayerClicked();
    void VSAIClicked();
    void CheckRateGame();

private:
    // Selection and placement
    Ref<GameObject> currentSelectedMagnet;
    // Counts
    int temp = 0;
    // Take-back
    bool isCompleted = false;
    // Turns
    bool isFirstPlayer = false;
    bool isSecondPlayer = false;
    bool canFirstPick = false;
    bool canSecondPick = false;
    bool isTurn = false;
    float timeLeft = 0;
    int randomNoForAI = 0;
    // Set by the first two-player ending to begin (countdown, empty tray, time-out); later ones do nothing.
    bool matchDecided = false;
    // Hands
    Vec3 handStartPos{};
    Vec3 handStartPos1{};

    // Pointer input and placement
    void PointerWork();
    void CheckForRaycast();
    void PlaceMagnet(GameObject* o, Vec3 pos);
    void ShowIndicator();
    void MoveIndicator(Vec3 hitPoint);
    void HideIndicator();
    void SoloLanding(Ref<GameObject> o);
    void FirstPlayerLanding(Ref<GameObject> o);
    void SecondPlayerLanding(Ref<GameObject> o);
    void LandingCommon(GameObject* o, GameObject* hand, Vec3 restPos);
    // A press on a tray magnet: the mode's own pick rule (shared by the press and the re-pick rule).
    void TryPick(GameObject* o, bool computerMayPick);

    // Picking and hands
    void PickMagnet(GameObject* o);
    void SetMagnetsInPlace(int limit, int count);
    void PlainArrival();
    void SoloArrival();
    void ComputerArrival();

    // Take-back
    Sequence MoveBack(bool x);
    void ReturnToTray(GameObject* c, GameObject* slot, const char* ownerMark, float attractDistance);

    // Level and match flows
    Sequence PopUp();
    Sequence LevelComplete(bool x);
    void Player1Turn();
    void Player2Turn();
    void CPUTurn();
    // Shared by the two set-ups and the three turn starts.
    void SetUpMatch(bool vsComputer);
    void BeginTurn(bool secondSeat, bool computer);
    void TurnClock();
    void Player1Wins();
    void Player2Wins();
    void Draw();
    // Runs or stops the countdown (its public flag `startTime`).
    void SetCountdownStartTime(bool on);

    // Computer opponent
    Sequence AI();
    void SelectRandomMagnet();
    void SetRandomPos();
    void CheckRaycastAndPlaceMagnet();

    // Helpers
    static Magnet* MagnetOf(GameObject* o);
    static GameObject* FirstFreeSlot(const std::vector<Ref<GameObject>>& slots);
    static bool IsSound();
    void SetCountText(int value);
};

}  // namespace orb
