// Scripted headless runs: the parser on its own, references against a live world, and the shipped
// binary run on fixture scenes and scripts.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/Mesh.h"
#include "platform/PlatformTypes.h"
#include "platform/Settings.h"
#include "platform/script/RefEval.h"
#include "platform/script/Script.h"
#include "platform/script/ScriptRunner.h"
#include "platform/ScriptHooks.h"
#include "support/EngineFixture.h"
#include "support/RunBinary.h"

namespace fs = std::filesystem;

namespace orb::test {
namespace {

// ---------------------------------------------------------------- parser

struct ParseErrorCase {
    const char* text;
    int line;
    const char* message;  // a part of the error
};

// Each case holds exactly one mistake, so a new case must be valid in every other respect. Where
// the mistake needs an earlier line to show, as with a misspelt variable, that line is part of the
// text and the expected number moves to 2.
TEST(ScriptParse, ErrorsNameTheirLine) {
    const ParseErrorCase cases[] = {
        {"frames 1\ntapp 10 10", 2, "unknown command \"tapp\"; did you mean \"tap\"?"},
        {"wiat 2", 1, "did you mean \"wait\"?"},
        {"expect-evnt reload", 1, "did you mean \"expect-event\"?"},
        {"explode", 1, "unknown command \"explode\""},
        {"tap 10", 1, "expected a point"},
        {"press world 1 2", 1, "world X Y Z"},
        {"move 10 ten", 1, "expected a point"},
        {"tap #Controller", 1, "expected #Type.Method"},
        {"release @", 1, "expected a point"},
        {"expect frame == abc", 1, "bad value \"abc\""},
        {"expect frame == \"abc", 1, "unterminated string"},
        {"expect path:/A.name == \"a\\q\"", 1, "unknown escape"},
        {"expect frame = 3", 1, "did you mean \"==\"?"},
        {"expect frame ==", 1, "usage: expect REF OP VALUE"},
        {"expect Foo..bar == 1", 1, "expected a field name"},
        {"expect Foo.list[x] == 1", 1, "[index]"},
        {"expect path:Board.active == true", 1, "expected path:/Root/Child"},
        {"frames 1\n\n# a comment\nsetting lives int 3", 4, "before the first command that runs frames (line 1)"},
        {"tap 1 1\nsetting lives int 3", 2, "before the first command that runs frames"},
        {"setting lives int 1.5", 1, "expected an int value"},
        {"setting lives bool 1", 1, "expected type int, float or string"},
        {"wait -1", 1, "seconds from 0"},
        {"frames 2.5", 1, "whole number of frames"},
        {"seed -3", 1, "whole number from 0"},
        {"wait-until frame >= 3 timeout", 1, "timeout SECONDS"},
        {"ads maybe", 1, "ads fail or ads ok"},
        {"mark now", 1, "usage: mark"},
        {"background 10", 1, "usage: background"},
        {"backgroud", 1, "did you mean \"background\"?"},
        {"expect-event reload =1", 1, "key=value"},
        {"type path:/Field", 1, "usage: type REF TEXT"},
        {"key", 1, "usage: key NAME"},
        {"key Escap", 1, "unknown key \"Escap\"; did you mean \"Escape\"?"},
        {"key Ctrl+Tab", 1, "unknown key \"Ctrl+Tab\""},
        {"key Tab Tab", 1, "usage: key NAME"},
        // Values, variables and expressions.
        {"let 3x time", 1, "expected a variable name"},
        {"let $t time", 1, "write the name without \"$\""},
        {"let DATA 1", 1, "$DATA is the data folder"},
        {"let t", 1, "usage: let NAME VALUE"},
        {"let t frame\nexpect frame == $tt", 2, "unknown variable \"$tt\"; did you mean \"$t\"?"},
        {"expect frame == $n\nlet n frame", 1, "unknown variable \"$n\" (define it with let n"},
        {"let t frame\nexpect frame == $t +", 2, "expected a value after \"+\""},
        {"let t frame\nexpect frame == $t +2", 2, "expected + - * / between \"$t\" and \"+2\" (write \"+ 2\")"},
        {"expect frame == * 2", 1, "expected a value before \"*\""},
        {"expect frame == \"a\" + 1", 1, "arithmetic needs numbers"},
        {"expect frame == 1 / 0", 1, "division by zero"},
        {"expect frame == \"a\xbd\" + 1", 1, "arithmetic needs numbers, got \"a"},  // not UTF-8: shown, not thrown
        {"frames \"\xbd\"", 1, "whole number of frames"},
        {"expect frame == abc", 1, "a value may also be $NAME or a reference"},
        {"expect frame == $", 1, "expected a variable name after \"$\""},
        {"dump $DAT/x.json", 1, "unknown variable \"$DAT\"; did you mean \"$DATA\"?"},
        {"expect-event screenshot file=$DATAA/a.png", 1, "did you mean \"$DATA\"?"},
        {"tap $x 10", 1, "unknown variable \"$x\""},
        {"setting name string $DATA", 1, "its value is written out, not $NAME"},
        // Events.
        {"expect-evnets sound == 1", 1, "did you mean \"expect-events\"?"},
        {"expect-events sound clip=pick", 1, "usage: expect-events KIND [key=value ...] OP N"},
        {"expect-events sound clip=pick = 2", 1, "did you mean \"==\"?"},
        {"wait-evnt reload", 1, "did you mean \"wait-event\"?"},
        {"wait-event", 1, "usage: wait-event KIND"},
        {"wait-event reload timout 2", 1, "did you mean \"timeout\"?"},
        {"expect-order sound", 1, "usage: expect-order KIND1"},
        {"expect-order sound clip=a reload index=0 extra", 1, "unexpected \"extra\" after the second event"},
        {"expect-hiden path:/A", 1, "did you mean \"expect-hidden\"?"},
        {"expect-missing", 1, "usage: expect-missing REF"},
        {"expect-missing path:A", 1, "expected path:/Root/Child"},
        // Bounds in frames and seconds.
        {"wait-until frame >= 3 within 2", 1, "within F frames"},
        {"wait-until frame >= 3 within 0 frames", 1, "whole number of frames after within from 1"},
        {"wait-until frame >= 3 timeout 1 timeout 2", 1, "\"timeout\" given twice"},
        {"wait-until frame >= 3 witin 2 frames", 1, "did you mean \"within\"?"},
        {"frames 9223372036854775807", 1, "more than a day of game time at any frame rate"},
        {"frames 99999999999999999999", 1, "whole number of frames"},
        {"frames 2 * 50000000", 1, "more than a day of game time at any frame rate"},
        {"wait 1e308", 1, "more than a day of game time (at most 86400 s)"},
        {"wait 86400.5", 1, "more than a day of game time"},
        {"wait-until frame < 0 timeout 1e300", 1, "more than a day of game time"},
        {"wait-event reload timeout 100000", 1, "more than a day of game time"},
        {"setting Money float 1e300", 1, "out of a float's range"},
        {"setting Money float -1e39", 1, "out of a float's range"},
        {"setting Money float 1e-300", 1, "out of a float's range"},
        {"setting Money float inf", 1, "expected a float value"},
        {"setting Money float nan", 1, "expected a float value"},
        {"setting Money float 1e999", 1, "expected a float value"},
    };
    for (const auto& c : cases) {
        script::Script s = script::Parse(c.text);
        // Fatal, because errors[0] is read next and an empty list would be indexed out of range. A
        // size of exactly one also means that a bad line must not bring follow-on errors with it.
        ASSERT_EQ(s.errors.size(), 1u) << c.text;
        EXPECT_EQ(s.errors[0].line, c.line) << c.text;
        EXPECT_NE(s.errors[0].message.find(c.message), std::string::npos) << c.text << "\n  got: " << s.errors[0].message;
        // rfind with position 0 can match only at the start, so this is a "begins with" test: the
        // formatted error has to open with the script line and a colon.
        EXPECT_EQ(s.errors[0].Format().rfind("script line " + std::to_string(c.line) + ": ", 0), 0u);
    }
    // Every bad line is reported, not just the first.
    script::Script s = script::Parse("tapp\nframes 1\nwait x\n");
    ASSERT_EQ(s.errors.size(), 2u);
    EXPECT_EQ(s.errors[0].line, 1);
    EXPECT_EQ(s.errors[1].line, 3);
}

TEST(ScriptParse, CommentsQuotesAndPoints) {
    using K = script::Command::Kind;
    // The literals join into one nine-line script. Its first line is only a comment and gives no
    // command, so commands[k] comes from line k + 2.
    script::Script s = script::Parse(
        "# a whole-line comment\n"
        "frames 3   # trailing comment\n"
        "tap #Controller.OnPlay # the button's handler, then a comment\n"
        "expect path:\"/Canvas/Button (1)\".name == \"#1 \\\"best\\\"\"\n"
        "press world 1 -2.5 3e1\n"
        "expect-event sound clip=pick pitch=1.5 text=\"a b\"\n"
        "wait-until Controller.rows[2].stars >= 1 timeout 5\n"
        "key Shift+Tab\n"
        "key Back\n");
    // The streamed message is built only when the check fails, which is why errors[0] can be named
    // here although the list is empty on a pass.
    ASSERT_TRUE(s.errors.empty()) << s.errors[0].Format();
    ASSERT_EQ(s.commands.size(), 8u);
    EXPECT_EQ(s.commands[0].kind, K::Frames);
    EXPECT_EQ(s.commands[0].frames, 3);
    EXPECT_EQ(s.commands[0].line, 2);

    // On this line the first "#" is followed directly by a name and is a button point; the second
    // stands alone after a space and starts the comment. Only the first may reach the point.
    EXPECT_EQ(s.commands[1].point.kind, script::Point::Kind::Button);
    EXPECT_EQ(s.commands[1].point.type, "Controller");
    EXPECT_EQ(s.commands[1].point.method, "OnPlay");

    const auto& named = s.commands[2].cond;
    EXPECT_EQ(named.ref.kind, script::ValueRef::Kind::Path);
    // The quotes let the path hold a space and parentheses. They are not part of the head, and the
    // ".name" after the closing quote becomes a separate step.
    EXPECT_EQ(named.ref.head, "/Canvas/Button (1)");
    ASSERT_EQ(named.ref.steps.size(), 1u);
    EXPECT_EQ(named.ref.steps[0].name, "name");
    // Inside quotes "#" starts no comment, and each escaped quote loses its backslash.
    EXPECT_EQ(named.literal, "#1 \"best\"");

    EXPECT_EQ(s.commands[3].point.kind, script::Point::Kind::World);
    EXPECT_FLOAT_EQ(s.commands[3].point.world.y, -2.5f);
    // Numbers may be negative or in exponent form: 3e1 is read as 30.
    EXPECT_FLOAT_EQ(s.commands[3].point.world.z, 30.0f);

    const auto& ev = s.commands[4].event;
    EXPECT_EQ(ev.kind, "sound");
    // Fields keep the order they were written in, which the indexes below rely on. A bare word and
    // a quoted one both give text, while 1.5 gives a number.
    ASSERT_EQ(ev.fields.size(), 3u);
    EXPECT_EQ(ev.fields[0].second.value(), "pick");
    EXPECT_EQ(ev.fields[1].second.value(), 1.5);
    EXPECT_EQ(ev.fields[2].second.value(), "a b");

    const auto& until = s.commands[5];
    EXPECT_DOUBLE_EQ(until.seconds, 5.0);
    // "rows[2].stars" is three steps, since an index counts as a step of its own: the field rows,
    // then [2], then the field stars. That puts the index in steps[1].
    ASSERT_EQ(until.cond.ref.steps.size(), 3u);
    EXPECT_EQ(until.cond.ref.steps[1].index, 2);
    EXPECT_EQ(until.cond.op, script::Op::Ge);

    // A key is queued for the next frame, as a press is: it runs no frame itself.
    EXPECT_EQ(s.commands[6].kind, K::Key);
    // The modifier is split off into its own flag, so the key compares equal to a plain Tab. Shift
    // is the one accepted here; the error cases above refuse "Ctrl+Tab" as an unknown key.
    EXPECT_EQ(s.commands[6].keyPress.key, Key::Tab);
    EXPECT_TRUE(s.commands[6].keyPress.shift);
    EXPECT_FALSE(s.commands[6].AdvancesTime());
    EXPECT_EQ(s.commands[7].keyPress.key, Key::Back);
    EXPECT_FALSE(s.commands[7].keyPress.shift);
}

TEST(ScriptParse, ValuesVariablesAndBounds) {
    using K = script::Command::Kind;
    using O = script::Expr::Operand::Kind;
    // One line for each form a value can take: a number written out, a variable, a reference,
    // arithmetic over them, and text with variables inside it. What can be worked out while
    // parsing is expected as a number, the rest as operands for the run.
    script::Script s = script::Parse(
        "setting Money float 3.4e38\n"
        "setting Dust float 1e-40\n"
        "let t time\n"
        "expect since == $t + 2 * 3\n"
        "expect path:/A.position.x == path:/B.position.x\n"
        "frames 2 * 3 - 1\n"
        "wait-until Board.ready == true within 2 frames timeout 3\n"
        "expect-events sound clip=$t action=play >= $t - 1\n"
        "expect-order sound clip=click reload index=0\n"
        "dump $DATA/snap-$t.json\n"
        "tap $t 20\n");
    ASSERT_TRUE(s.errors.empty()) << s.errors[0].Format();
    ASSERT_EQ(s.commands.size(), 11u);
    // Removing the two settings shifts every index: from here on commands[k] comes from script
    // line k + 3. Their part of the test is already done, because 3.4e38 and 1e-40 gave no error
    // while 1e39 and 1e-300 in the cases above do.
    s.commands.erase(s.commands.begin(), s.commands.begin() + 2);  // the largest float and a tiny one store

    const auto& let = s.commands[0];
    EXPECT_EQ(let.kind, K::Let);
    // The variable's name is kept without a "$", the same form in which a later use stores it in
    // `var`.
    EXPECT_EQ(let.key, "t");
    ASSERT_EQ(let.expr.operands.size(), 1u);
    EXPECT_EQ(let.expr.operands[0].kind, O::Ref);

    const auto& sum = s.commands[1].cond;
    EXPECT_EQ(sum.ref.kind, script::ValueRef::Kind::Since);
    // One variable is enough to leave the whole right side for the run.
    EXPECT_FALSE(sum.rhs.Constant());
    // Operators are stored one character each in written order, with one fewer than the operands:
    // "$t + 2 * 3" gives three operands and "+*". The constant 2 * 3 is not folded on its own, or
    // there would be two operands.
    EXPECT_EQ(sum.rhs.ops, "+*");
    ASSERT_EQ(sum.rhs.operands.size(), 3u);
    EXPECT_EQ(sum.rhs.operands[0].var, "t");

    const auto& refs = s.commands[2].cond;
    ASSERT_EQ(refs.rhs.operands.size(), 1u);
    EXPECT_EQ(refs.rhs.operands[0].kind, O::Ref);
    // The head is just the object's path; ".position.x" is not part of it.
    EXPECT_EQ(refs.rhs.operands[0].ref.head, "/B");

    EXPECT_TRUE(s.commands[3].expr.Constant());  // folded, and checked like a number written out
    // Multiplication binds first: 2 * 3 - 1 is 6 - 1 = 5, where grouping the subtraction first
    // would give 4.
    EXPECT_EQ(s.commands[3].frames, 5);

    const auto& until = s.commands[4];
    // Both bounds are kept side by side, the frame bound as an expression and the time-out as
    // plain seconds. Neither replaces the other.
    EXPECT_TRUE(until.within.Constant());
    EXPECT_EQ(until.within.value(), 2);
    EXPECT_DOUBLE_EQ(until.seconds, 3.0);

    const auto& count = s.commands[5];
    EXPECT_EQ(count.kind, K::ExpectEvents);
    EXPECT_EQ(count.op, script::Op::Ge);
    // Words with a single "=" inside are field matches, and the standing ">=" ends them and begins
    // the comparison. Without that split the operator or the count could be taken for a third
    // field.
    ASSERT_EQ(count.event.fields.size(), 2u);
    // A match may wait for the run too: clip is compared with whatever $t holds by then, while
    // "play" is already text.
    EXPECT_EQ(count.event.fields[0].second.operands[0].kind, O::Var);
    EXPECT_EQ(count.event.fields[1].second.value(), "play");

    // Nothing marks where the first event ends except a word without "=": "reload" opens the
    // second event, and the index=0 after it belongs to that one.
    const auto& order = s.commands[6];
    EXPECT_EQ(order.event.kind, "sound");
    EXPECT_EQ(order.second.kind, "reload");
    ASSERT_EQ(order.second.fields.size(), 1u);

    const auto& dump = s.commands[7].expr.operands[0];
    EXPECT_EQ(dump.kind, O::Text);
    // True marks a variable's name and false literal text. A name ends at the first character that
    // can't be in one, so "$DATA/snap-$t.json" breaks at the slash and at the dot, giving four
    // pieces.
    const std::vector<std::pair<bool, std::string>> pieces = {{true, "DATA"}, {false, "/snap-"}, {true, "t"}, {false, ".json"}};
    EXPECT_EQ(dump.text, pieces);

    // The x coordinate is a variable, so the point keeps one expression for each coordinate
    // instead of finished numbers.
    EXPECT_EQ(s.commands[8].point.at.size(), 2u);
}

// Hostile sizes stop at the parser with one error, before anything is kept.
TEST(ScriptParse, SizeAndLineLimits) {
    // The text is one long comment and would be a valid script if it were read, so the single
    // error can come only from its size.
    script::Script big = script::Parse(std::string(script::kMaxScriptBytes + 1, '#'));
    ASSERT_EQ(big.errors.size(), 1u);
    EXPECT_NE(big.errors[0].message.find("at most 4194304 (4 MB)"), std::string::npos) << big.errors[0].message;

    std::string wide = "expect-events sound";
    // The limit's worth of matches comes on top of the other words. With 64 of them the line holds
    // 2 + 64 + 2 = 68 words, counting the command, the kind, the operator and the number.
    for (size_t k = 0; k < script::kMaxScriptWords; ++k) wide += " k=1";
    script::Script words = script::Parse("mark\n" + wide + " == 1\nmark\n");
    ASSERT_EQ(words.errors.size(), 1u);
    EXPECT_EQ(words.errors[0].line, 2);
    EXPECT_NE(words.errors[0].message.find("more than 64 words on one line"), std::string::npos) << words.errors[0].message;
    // The marks before and after the long line are both there: that line alone is given up, and
    // reading goes on behind it.
    EXPECT_EQ(words.commands.size(), 2u);

    std::string lines;
    for (int k = 0; k < script::kMaxScriptLines; ++k) lines += "mark\n";
    EXPECT_TRUE(script::Parse(lines).errors.empty());  // the last line's newline starts no line of its own
    lines += "mark\n";
    script::Script many = script::Parse(lines);
    ASSERT_EQ(many.errors.size(), 1u);
    // Here the extra "mark" is the first line past the limit, and it is the line the error names.
    EXPECT_EQ(many.errors[0].line, script::kMaxScriptLines + 1);
    EXPECT_NE(many.errors[0].message.find("more than 250000 lines"), std::string::npos);
    // The commands up to the limit stay in the result next to the error, so callers have to look
    // at `errors` before they use `commands`.
    EXPECT_EQ(many.commands.size(), static_cast<size_t>(script::kMaxScriptLines));
}

// Bad scripts are errors with a line, never a crash: random bytes and mutations of a valid script.
TEST(ScriptParse, SurvivesGarbage) {
    // The starting text uses most command forms, so a small edit lands deep inside a parser path
    // that random text would rarely reach.
    const std::string valid =
        "seed 3\nsetting a string \"x y\"\nexpect path:/A/B[2].c == \"q\"\ntap #T.M\nwait-until T.f != null timeout 2\n"
        "expect-event log text=\"hi\"\nmove world 1 2 3\ndump out.json\nlet t time\nexpect since >= $t * 2 - 1 / 4\n"
        "expect-events sound clip=$t == path:/A.n\nwait-event reload within 3 frames timeout 1\nexpect-order a k=1 b\n"
        "expect-hidden T.x\ntap $t 2\nscreenshot $DATA/s-$t.png\n";
    // Mostly characters with a meaning in scripts, such as quotes, brackets, operators and digits.
    // An inserted one is more likely to change how a line splits than a random letter would be.
    const std::string alphabet = " \t\n#\"\\.[]:=!<>@/-0123456789aeiotxyz";
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a round that
    // fails on one machine fails with the same text on the next.
    std::mt19937 rng(12345);
    for (int round = 0; round < 4000; ++round) {
        std::string text = valid;
        // From 1 to 8 edits, each applied to the result of the one before.
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The range includes text.size(), one past the last character. Inserting there
            // appends; the erase and the overwrite have no character to act on, hence their
            // checks.
            size_t at = rng() % (text.size() + 1);
            switch (rng() % 3) {
                case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                // Any byte value may be written, including zero and bytes that are not valid
                // UTF-8, which the parser must be able to quote in a message.
                default: if (at < text.size()) text[at] = static_cast<char>(rng() % 256); break;
            }
        }
        script::Script s = script::Parse(text);
        // Counted after the edits, because they can add or remove newlines. The extra 1 is for the
        // text behind the last newline.
        int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        for (const auto& err : s.errors) {
            EXPECT_GE(err.line, 1);
            // The upper bound catches an error placed past the end of the script, which would send
            // its reader to a line that isn't there.
            EXPECT_LE(err.line, lines);
            EXPECT_FALSE(err.message.empty());
        }
    }
}

// ---------------------------------------------------------------- references

struct Row {
    int stars = 0;
    std::string name;
    // These strings are the names a reference uses after an index, as in "Probe.rows[1].stars";
    // renaming the member alone would not change them.
    static void Reflect(RecordBuilder<Row>& b) { b.Field("stars", &Row::stars).Field("name", &Row::name); }
};

// Offers one field of each shape that references have to step through: a plain number, a list of
// records, an object, another component and a vector.
class Probe : public Component {
    ORB_COMPONENT(Probe)
public:
    int count = 3;
    std::vector<Row> rows;
    Ref<GameObject> target;
    // Left unset by the fixture on purpose of the cases: it reads as null, and a step after it
    // reads as nothing with the reason given.
    Ref<Probe> peer;
    Vec3 offset{1, 2, 3};
};
ORB_IMPLEMENT_COMPONENT(Probe, Component)
void Probe::Reflect(TypeBuilder<Probe>& t) {
    // A component's fields are reached through the names listed here. A member added to the class
    // but not to this list gives a reference no name to step to.
    t.Field("count", &Probe::count).Field("rows", &Probe::rows).Field("target", &Probe::target).Field("peer", &Probe::peer)
        .Field("offset", &Probe::offset);
}

// Builds a small live world for references: /Holder carries the Probe, and /Holder/Target below it
// carries a mesh. The expected texts in the test spell out these names and values, so a change
// here has to be carried over there.
class ScriptRefTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        // Probe exists only in this test, so nothing else registers it. The registration comes
        // before any reference names the type, and it is also what lets "Prob" be answered with a
        // suggestion.
        TypeRegistry::Add(Probe::StaticType());
        GameObject* holder = World::Get().CreateObject("Holder");
        probe = holder->AddComponent<Probe>();
        probe->rows = {{1, "first"}, {2, "second"}};
        GameObject* target = World::Get().CreateObject("Target", holder->transform());
        // The holder is never moved, so the child's position reads the same 1.5 as its local one.
        // 1.5 is exact in a float and prints without a tail of digits.
        target->transform()->SetLocalPosition({0, 1.5f, 0});
        target->AddComponent<MeshFilter>()->mesh.name = "box";
        probe->target = target;
        // Stored for "setting:lives" and deleted again in TearDown, before the engine under it is
        // taken down.
        Settings::SetInt("lives", 4);
    }
    void TearDown() override {
        Settings::DeleteKey("lives");
        EngineFixture::TearDown();
    }
    // The value as a message would show it, or "error: ..." for a mistake in the reference.
    static std::string Eval(const std::string& text) {
        script::ValueRef ref;
        std::string err;
        // Two stages can fail, and each has its own prefix: "parse: " when the text is no
        // reference at all, "error: " when it is well formed but doesn't fit the live world. Null,
        // unset and out-of-range elements are neither; they are values, and Describe puts them
        // into words.
        if (!script::ParseRef(text, ref, err)) return "parse: " + err;
        script::Value v;
        if (!script::Evaluate(ref, v, err)) return "error: " + err;
        return v.Describe();
    }
    // Points into the world and doesn't own the component. It is valid only while Holder lives.
    Probe* probe = nullptr;
};

// The order matters: all cases run on the fixture's single Probe first, then it is destroyed, and
// then two new ones are made. Each stage answers "Probe.count" differently: 3, null, and an error
// for ambiguity.
TEST_F(ScriptRefTest, StepsThroughFieldsArraysAndReferences) {
    const std::pair<const char*, const char*> cases[] = {
        {"Probe.count", "3"},
        {"Probe.rows[1].stars", "2"},
        {"Probe.rows[0].name", "\"first\""},
        {"Probe.rows.count", "2"},
        {"Probe.rows[5].stars", "nothing (Probe.rows has 2 elements, no [5])"},
        {"Probe.offset.z", "3"},
        {"Probe.target", "object /Holder/Target"},
        {"Probe.target.name", "\"Target\""},
        {"Probe.target.position.y", "1.5"},
        {"Probe.target.mesh", "\"box\""},               // a field of the object's components
        {"Probe.target.MeshFilter.mesh", "\"box\""},    // a component named on the way
        {"Probe.target.parent.childCount", "1"},
        {"Probe.peer", "null"},
        {"Probe.peer.count", "nothing (Probe.peer is null)"},
        {"Probe.enabled", "true"},
        {"Probe.active", "true"},  // a component reads its object's properties
        {"path:/Holder/Target.parent", "object /Holder"},
        {"path:/Holder/Nobody", "null"},
        {"path:/Holder/Nobody.active", "null"},  // no object: every step after it reads as null
        {"setting:lives", "4"},
        {"setting:unknown", "unset"},
        {"Probe.cuont", "error: Probe has no field \"cuont\"; did you mean \"count\"?"},
        {"Prob.count", "error: unknown component type \"Prob\"; did you mean \"Probe\"?"},
        {"Probe.rows.stars", "error: Probe.rows is an array; use [index], .count or an axis, not .stars"},
        {"Probe.count.x", "error: cannot step into Probe.count (integer) with .x"},
        {"Probe.target[0]", "error: cannot index an object with [0] (Probe.target is /Holder/Target)"},
    };
    for (const auto& [ref, want] : cases) EXPECT_EQ(Eval(ref), want) << ref;

    // A type with no live instance reads as null, at any depth; with several it is ambiguous.
    World::Get().DestroyImmediate(probe->gameObject());
    // From here `probe` refers to a destroyed component and is not cleared, so nothing below may
    // use it.
    EXPECT_EQ(Eval("Probe"), "null");
    EXPECT_EQ(Eval("Probe.count"), "null");
    EXPECT_EQ(Eval("Probe.rows[3].name"), "null");
    EXPECT_EQ(Eval("Probe.cuont"), "null");  // nothing to check the field against
    World::Get().CreateObject("P1")->AddComponent<Probe>();
    World::Get().CreateObject("P2")->AddComponent<Probe>();
    EXPECT_EQ(Eval("Probe.count"), "error: 2 live Probe components; name one with path:/...");
}

TEST(ScriptCompare, ToleranceKindsAndUnsetValues) {
    using script::Op;
    using script::Value;
    // Sets only the JSON and leaves `state` at its default, the state of a value that was found.
    auto json = [](Json j) { Value v; v.json = std::move(j); return v; };
    Value unset;
    unset.state = Value::State::Unset;
    Value missing;
    missing.state = Value::State::Missing;
    struct Case {
        Value v;
        Op op;
        Json lit;
        bool want;
    };
    // The 0.001 allowance widens "at least" and narrows "less than" by the same amount. Against 8
    // the line lies at 7.999: 7.9995 passes >= and fails <, while 7.998 passes <. On the other
    // side it lies at 8.001, so 8.0009 still passes <= and 8.0011 passes >.
    const Case cases[] = {
        {json(3.0), Op::Eq, 3.0009, true},  // numbers are equal within 0.001
        {json(3.0), Op::Eq, 3.002, false},
        {json(3.0), Op::Ne, 3.0009, false},
        // Ordering has the same allowance, so each operator is the negation of its opposite.
        {json(8.0000305), Op::Le, 8.0, true},
        {json(8.0000305), Op::Gt, 8.0, false},
        {json(8.0009), Op::Le, 8.0, true},
        {json(8.0011), Op::Le, 8.0, false},
        {json(8.0011), Op::Gt, 8.0, true},
        {json(7.9995), Op::Ge, 8.0, true},
        {json(7.9995), Op::Lt, 8.0, false},
        {json(7.998), Op::Lt, 8.0, true},
        {json(2), Op::Ge, 2.0, true},
        {json("abc"), Op::Lt, "abd", true},
        {json("abc"), Op::Eq, "abc", true},
        {json(true), Op::Eq, true, true},
        {json(true), Op::Lt, true, false},
        {json(1), Op::Eq, true, false},     // no conversion between kinds
        {json(1), Op::Ne, "1", true},
        {json(nullptr), Op::Eq, nullptr, true},
        {json(0), Op::Eq, nullptr, false},
        {unset, Op::Eq, 0.0, true},         // a missing setting reads as its type's default
        {unset, Op::Eq, "", true},
        {unset, Op::Eq, nullptr, true},
        {unset, Op::Eq, 1.0, false},
        {missing, Op::Eq, nullptr, false},  // nothing to compare passes no comparison
        {missing, Op::Ne, 3.0, false},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(script::Compare(cases[k].v, cases[k].op, cases[k].lit), cases[k].want) << "case " << k;
}

// ---------------------------------------------------------------- the runner in this process

class ScriptRunnerTest : public EngineFixture {
protected:
    // Each test gets its own engine and the board scene. The scene load is a fatal check, and a
    // fatal failure in SetUp keeps the test's body from running on an empty world.
    void SetUp() override {
        EngineFixture::SetUp();
        RegisterPlatformTypes();
        std::vector<std::string> errors;
        ASSERT_TRUE(World::Get().LoadSceneFile(std::string(ORB_TEST_DATA) + "/scenes/script_board.json", &errors));
    }
    // Exit code and what the runner printed.
    static std::pair<int, std::string> Run(const std::string& text, int fps = 60) {
        // Takes a script through the whole path inside this process: parse, build a runner, apply
        // the preamble, run. The world is used as it stands, so whatever a test set up or an
        // earlier Run left behind is still there.
        script::Script s = script::Parse(text);
        // A non-fatal check, since GoogleTest's fatal ones can only be used in functions that
        // return void. After a parse error the run therefore still goes ahead, and the test is
        // already marked as failed.
        EXPECT_TRUE(s.errors.empty()) << text << "\n" << (s.errors.empty() ? "" : s.errors[0].Format());
        std::ostringstream err;
        // The runner is given the length of one frame in seconds, not the rate: 60 becomes 1/60.
        // All it prints goes to `err`, which is what the cases compare.
        script::ScriptRunner runner(s, 1.0 / fps, err);
        runner.ApplyPreamble(1);
        // The cases tell three results apart: 0 when everything held, 1 when an expectation
        // failed, and 2 when a line could not be carried out.
        int rc = runner.Run();
        return {rc, err.str()};
    }
    // The same on a freshly loaded board: a clean clock, log and world for each case.
    static std::pair<int, std::string> Fresh(const std::string& text, int fps = 60) {
        // The reset comes first because the scene has to be loaded into the clean world. Cases
        // that name frame numbers depend on it, as they count from 0.
        ResetEngine();
        std::vector<std::string> errors;
        EXPECT_TRUE(World::Get().LoadSceneFile(std::string(ORB_TEST_DATA) + "/scenes/script_board.json", &errors));
        return Run(text, fps);
    }
};

// Each module fills its slots when it starts; with none running, the commands that need one stop the
// run naming the line and the module.
TEST_F(ScriptRunnerTest, EmptySlotsAreScriptErrorsNamingTheLine) {
    // Copies the slots when it is built and writes them back when it is destroyed, so they return
    // on every way out of the test. It has to be created before the slots are cleared below, or it
    // would save the empty ones. A new slot needs a line in the members and one in the destructor.
    struct Saved {
        decltype(ScriptHooks::pointer) pointer = ScriptHooks::pointer;
        decltype(ScriptHooks::worldToScreen) worldToScreen = ScriptHooks::worldToScreen;
        decltype(ScriptHooks::objectPoint) objectPoint = ScriptHooks::objectPoint;
        decltype(ScriptHooks::buttonPoint) buttonPoint = ScriptHooks::buttonPoint;
        decltype(ScriptHooks::typeText) typeText = ScriptHooks::typeText;
        decltype(ScriptHooks::screenshot) screenshot = ScriptHooks::screenshot;
        decltype(ScriptHooks::adsFail) adsFail = ScriptHooks::adsFail;
        ~Saved() {
            ScriptHooks::pointer = pointer;
            ScriptHooks::worldToScreen = worldToScreen;
            ScriptHooks::objectPoint = objectPoint;
            ScriptHooks::buttonPoint = buttonPoint;
            ScriptHooks::typeText = typeText;
            ScriptHooks::screenshot = screenshot;
            ScriptHooks::adsFail = adsFail;
        }
    } saved;
    // Clearing every slot makes the test independent of which modules were started earlier in this
    // process.
    ScriptHooks::pointer = nullptr;
    ScriptHooks::worldToScreen = nullptr;
    ScriptHooks::objectPoint = nullptr;
    ScriptHooks::buttonPoint = nullptr;
    ScriptHooks::typeText = nullptr;
    ScriptHooks::screenshot = nullptr;
    ScriptHooks::adsFail = nullptr;

    const std::pair<const char*, const char*> cases[] = {
        {"frames 1\n\ntap 10 20", "script line 3: tap 10 20: pointer input needs the input module"},
        {"press world 0 0 0", "script line 1: press world 0 0 0: world points need a main camera"},
        {"move @path:/Board", "script line 1: move @path:/Board: object points need a camera or UI module"},
        {"tap #Controller.OnPlay", "script line 1: tap #Controller.OnPlay: button points need the UI module"},
        {"type path:/Board hi", "script line 1: type path:/Board hi: typing needs the UI module"},
        {"screenshot shot.png", "script line 1: screenshot shot.png: screenshots need the renderer; run with --render"},
        {"ads ok", "script line 1: ads ok: the adverts module is not running"},
    };
    // All cases share one world, which works because each script stops at its failing command and
    // none of them checks the clock.
    for (const auto& [text, message] : cases) {
        auto [rc, err] = Run(text);
        EXPECT_EQ(rc, 2) << text;
        // The message must open the output, so nothing may be printed before it. Its line number
        // counts the blank line in the first script, and the line's own text is repeated after it.
        EXPECT_EQ(err.rfind(message, 0), 0u) << err;
    }
}

// Event checks look only at what was recorded since the last mark, and match fields as == does.
TEST_F(ScriptRunnerTest, EventChecksMatchFieldsSinceTheMark) {
    // Puts one event before the mark and two after it. The "log" event is there to be overlooked,
    // which is why the failure for it counts 2 events of other kinds and not 3.
    auto record = [] {
        EventLog::Clear();
        EventLog::Record("log", {{"text", "hello"}});
        EventLog::SetMark();
        EventLog::Record("sound", {{"action", "play"}, {"clip", "pick"}, {"pitch", 1.5}});
        EventLog::Record("reload", {{"index", 0}});
    };
    struct Case {
        const char* script;
        int rc;
        const char* got;  // after "got ", for failures
    };
    // Events carry frame 0 and time 0.0 because none of these scripts runs a frame. The pitch
    // 1.5004 matches the recorded 1.5, being within the 0.001 that comparisons allow.
    const Case cases[] = {
        {"expect-event sound clip=pick", 0, ""},
        {"expect-event sound clip=\"pick\" pitch=1.5004 action=play", 0, ""},
        {"expect-event reload index=0", 0, ""},
        {"expect-no-event log", 0, ""},  // before the mark
        {"expect-no-event sound clip=whoosh", 0, ""},
        {"expect-event log text=hello", 1, "no \"log\" event since the mark (2 events of other kinds)"},
        {"expect-event sound pitch=2", 1, "{\"frame\":0,\"time\":0.0,\"kind\":\"sound\",\"action\":\"play\",\"clip\":\"pick\",\"pitch\":1.5}"},
        {"expect-no-event reload", 1, "{\"frame\":0,\"time\":0.0,\"kind\":\"reload\",\"index\":0}"},
        {"mark\nexpect-no-event sound", 0, ""},
    };
    for (const auto& c : cases) {
        // Recorded anew for each case, since the last script sets a mark of its own and would
        // leave later cases nothing to find.
        record();
        auto [rc, err] = Run(c.script);
        EXPECT_EQ(rc, c.rc) << c.script << ": " << err;
        if (c.rc == 1) {
            // The newline closes the search text, so everything after "got" is compared up to the
            // end of its line and not just its beginning.
            EXPECT_NE(err.find(std::string(": got ") + c.got + "\n"), std::string::npos) << c.script << ": " << err;
        }
    }
}

// Records a "tick" event on every tenth frame, with the frame's number, from its Update.
class Ticker : public Component {
    ORB_COMPONENT(Ticker)
public:
    void Update() override {
        // In 35 frames this gives ticks at 10, 20 and 30, and only the one at 20 is even. The
        // event counts in the tests below all follow from this rhythm, so changing either number
        // changes them.
        if (Time::frameCount % 10 == 0) EventLog::Record("tick", {{"n", Time::frameCount}, {"even", Time::frameCount % 20 == 0}});
    }
};
ORB_IMPLEMENT_COMPONENT(Ticker, Component)
void Ticker::Reflect(TypeBuilder<Ticker>&) {}

// One script with its expected result. One table below also uses an rc of -1 for scripts that must
// not parse at all; those are sorted out before the rest are run.
struct RunCase {
    const char* script;
    int rc;
    const char* said;  // a part of what the runner printed; "" for a pass
};

// The caller passes in how a script is run, and so decides what world each case starts from. A
// pointer and a count are taken so that both a plain array and a filtered vector fit.
void ExpectRuns(const std::function<std::pair<int, std::string>(const std::string&)>& run, const RunCase* cases, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const RunCase& c = cases[k];
        auto [rc, err] = run(c.script);
        EXPECT_EQ(rc, c.rc) << c.script << "\n  printed: " << err;
        // A pass has to be silent as well: output together with exit code 0 is a failure.
        if (c.rc == 0) EXPECT_EQ(err, "") << c.script;
        else EXPECT_NE(err.find(c.said), std::string::npos) << c.script << "\n  printed: " << err;
    }
}

// Captured values, arithmetic, references on both sides, and the clock since the last mark.
TEST_F(ScriptRunnerTest, ValuesExpressionsAndTheClockSinceTheMark) {
    // In the first case $f is 3 and the frame is 5, so 3 + 2, 2 * 3 - 1 and 5 < 9 all hold. In the
    // second, 30 frames are 0.5 s and 1.25 s are 75 frames, so the time ends at 1.75. The last
    // case is over the bound of 86400 s times 60 frames, which is 5184000.
    const RunCase cases[] = {
        {"frames 3\nlet f frame\nframes 2\nexpect frame == $f + 2\nexpect frame == 2 * $f - 1\nexpect frame < $f * $f", 0, ""},
        {"frames 30\nmark\nwait 1.25\nexpect since == 1.25\nexpect frames-since == 75\nexpect time == 1.75", 0, ""},
        {"wait 1\nexpect since == 1\nexpect frames-since == 60", 0, ""},  // before any mark: since the start
        {"let t time\nwait 0.5\nexpect time == $t + 0.5\nlet t time\nexpect since == $t", 0, ""},  // let again replaces
        {"expect path:/Board/Slot.localPosition.x == path:/Board.localScale.x / 4", 0, ""},
        {"expect path:/Board/Slot.parent == path:/Board/Hidden.parent", 0, ""},
        {"let tag path:/Board.tag\nexpect path:/Board.tag == $tag\nexpect $tag == 1", -1, ""},  // not a reference on the left
        {"let board path:/Board\nexpect path:/Board/Slot.parent == $board", 0, ""},  // kept as its path
        {"let lives setting:lives\nexpect setting:lives == $lives\nexpect $lives + 1 == 1", -1, ""},
        {"let lives setting:lives\nexpect frame == $lives + 0", 0, ""},  // an unset setting counts as 0
        {"frames 2\nlet f frame\nexpect frame == $f + 1", 1, "expect failed: line 3: expect frame == $f + 1: got 2 (right side 3)"},
        {"expect path:/Board/Slot.localPosition.x == path:/Board.localScale.x", 1, "got 0.5 (right side 2)"},
        {"expect frame == path:/Board.parent.name", 1, "got 0 (right side nothing (path:/Board.parent is null))"},
        {"let n path:/Board.tag\nframes $n", 2, "script line 2: frames $n: expected a whole number of frames from 0, got \"Area\" from $n"},
        {"let n path:/Board.tag\nexpect frame == $n * 2", 2, "script line 2: expect frame == $n * 2: $n is \"Area\", not a number, in $n * 2"},
        {"let z frame\nexpect frame == 1 / $z", 2, "script line 2: expect frame == 1 / $z: division by zero in 1 / $z"},
        {"let m path:/Board.parent.name", 2, "script line 1: let m path:/Board.parent.name: nothing to keep: nothing (path:/Board.parent is null)"},
        {"let n 2.5\nframes $n", 2, "expected a whole number of frames from 0, got 2.5 from $n"},
        {"let n 0 - 1\nwait $n", 2, "expected seconds from 0, got -1 from $n"},
        {"let d 100000\nmark\nwait $d", 2, "script line 3: wait $d: expected seconds from 0, got 100000, more than a day of game time"},
        {"let n 6000000\nframes $n", 2, "script line 2: frames $n: 6000000 frames at 60 fps is more than a day of game time (at most 5184000)"},
    };
    // A variable on the left is not a reference: those lines are parse errors, checked apart.
    std::vector<RunCase> runnable;
    for (const RunCase& c : cases) {
        if (c.rc == -1) {
            // These must not reach Run, which treats any parse error as a failure of the test.
            EXPECT_FALSE(script::Parse(c.script).errors.empty()) << c.script;
        } else {
            runnable.push_back(c);
        }
    }
    // The lambda is needed because Fresh takes a second argument; its default is lost when the
    // function is passed by name.
    ExpectRuns([](const std::string& t) { return Fresh(t); }, runnable.data(), runnable.size());
}

// Counting, waiting for and ordering events since the mark; $DATA in their values.
TEST_F(ScriptRunnerTest, EventCountsWaitsAndOrder) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path data = fs::temp_directory_path() / ("orb_script_data_" + std::to_string(::getpid()));
    fs::create_directories(data);
    // $DATA has a value only while a data folder is open, and the cases below use it, so a failure
    // here ends the test.
    ASSERT_TRUE(Settings::Open(data.string()));
    // Built from what Settings reports and not from `data`, so the recorded name is spelled the
    // way $DATA expands, even if the two forms of the path differ.
    const std::string shot = Settings::DataDir() + "/shot.png";
    // At 60 frames a second the 0.5 s time-out covers 30 frames. It therefore ends with the ticks
    // 10, 20 and 30 recorded and none with n=25, and the message lists the near misses from the
    // first to the last. A tick at frame 10 carries the time 10 / 60.
    const RunCase cases[] = {
        {"frames 35\nexpect-events tick == 3\nexpect-events tick even=true == 1\nexpect-events tick n=30 >= 1", 0, ""},
        {"frames 15\nmark\nframes 30\nexpect-events tick == 3\nlet n 3\nexpect-events tick < $n + 1", 0, ""},
        {"mark\nwait-event tick n=20\nexpect frame == 20\nexpect-events tick == 2", 0, ""},
        {"frames 25\nmark\nwait-event tick\nexpect frame == 30", 0, ""},
        {"frames 12\nwait-event tick n=10\nexpect frame == 12", 0, ""},  // already there since the mark: no frame runs
        {"mark\nwait-event tick n=25 timeout 0.5", 1, "got {\"frame\":10,"},
        {"mark\nwait-event tick n=25 timeout 0.5", 1, "\"n\":30,\"even\":false} after 0.5 s\n"},
        {"mark\nwait-event reload within 3 frames", 1, "got no \"reload\" event since the mark (0 events of other kinds) after 2 frames, within 3 frames"},
        {"frames 45\nexpect-order tick n=10 tick n=40", 0, ""},
        {"frames 45\nexpect-order tick n=40 tick n=10", 1, "got the second came first: {\"frame\":10,"},
        {"frames 45\nexpect-order tick n=10 reload", 1, "got no second event after {\"frame\":10,"},
        {"frames 45\nexpect-order reload tick", 1, "got the second came first"},
        {"frames 45\nexpect-order tick n=50 tick", 1, "got the second came first"},
        {"frames 45\nexpect-order tick tick", 1, "got one event matches both"},
        {"frames 25\nexpect-events tick == 3", 1, "got 2: {\"frame\":10,\"time\":0.16666666666666666,\"kind\":\"tick\",\"n\":10,\"even\":false}, {\"frame\":20,"},
        {"frames 5\nexpect-events tick > 0", 1, "got 0\n"},
        // $DATA: the data folder, in key=value matches and file names.
        {"expect-event screenshot file=$DATA/shot.png ok=true\nexpect-no-event screenshot file=$DATA/other.png", 0, ""},
        {"mark\nexpect-event screenshot file=$DATA/shot.png", 1, "got no \"screenshot\" event since the mark"},
        {"let n 7\ndump $DATA/snap-$n.json", 0, ""},
    };
    ExpectRuns(
        [&](const std::string& t) {
            // The order counts: the reset empties the world and the log, so the scene, the Ticker
            // and the event have to come after it. The screenshot event is recorded by hand, which
            // lets its matching be tested without a renderer. It precedes any mark a script sets,
            // and one case relies on that.
            ResetEngine();
            std::vector<std::string> errors;
            EXPECT_TRUE(World::Get().LoadSceneFile(std::string(ORB_TEST_DATA) + "/scenes/script_board.json", &errors));
            World::Get().CreateObject("Ticker")->AddComponent<Ticker>();
            EventLog::Record("screenshot", {{"file", shot}, {"ok", true}});
            return Run(t);
        },
        cases, std::size(cases));
    // The name shows that both variables were filled in, the folder and the 7 held by $n.
    EXPECT_TRUE(fs::exists(data / "snap-7.json"));
    // Closed before its folder is deleted, and also the condition for the check that follows.
    Settings::Close();
    fs::remove_all(data);
    // The same kind of line worked a moment ago. With no folder open it still parses, since $DATA
    // is a known name, and fails only when the command runs.
    auto [rc, err] = Run("dump $DATA/snap.json");
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(err, "script line 1: dump $DATA/snap.json: $DATA: no data folder is open\n");
}

// The log's bound: past the cap the oldest events go and are counted, except those since the mark
// while the log is read; a log nobody reads keeps the latest. Each case records `before` events,
// marks, then records `after`.
TEST_F(ScriptRunnerTest, TheBoundedLogKeepsEveryEventSinceTheMark) {
    // `before` and `after` are the inputs next to the cap and its mode, and the rest is what must
    // be left. An event's number is its place among all those recorded, so in each case firstKept
    // equals `dropped`.
    struct Case {
        size_t cap;
        bool read;
        int before, after;
        size_t kept;
        uint64_t dropped;
        int firstKept;  // the number of All().front()
        // The place, within the events that are left, of the first one recorded after the mark. It
        // moves down as older events go and stops at 0.
        size_t markIndex;
    };
    // In the second case 12 events are recorded and 5 kept, numbers 7 to 11. The mark was set
    // before number 10, which now stands at index 3. In the third, the 40 since the mark outnumber
    // the cap of 5, so they all stay and only the 2 before them go.
    const Case cases[] = {
        {5, true, 3, 2, 5, 0, 0, 3},       // under the cap: nothing goes
        {5, true, 10, 2, 5, 7, 7, 3},      // before the mark: down to the cap
        {5, true, 2, 40, 40, 2, 2, 0},     // since the mark: all of them, past the cap; those before go
        {5, true, 20, 40, 40, 20, 20, 0},
        {5, false, 2, 40, 5, 37, 37, 0},   // unread: the latest five, the mark with them gone
        {5, false, 10, 2, 5, 7, 7, 3},
        {0, false, 100, 100, 200, 0, 0, 100},  // no cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap << (c.read ? " read " : " unread ") << c.before << "+" << c.after);
        // Clears the events and the count of dropped ones, so the expected numbers start from zero
        // in each case.
        EventLog::Reset();
        EventLog::Limit(c.cap, c.read);
        for (int k = 0; k < c.before; ++k) EventLog::Record("n", {{"n", k}});
        EventLog::SetMark();
        // Numbering goes on from the first loop, so one sequence runs across the mark.
        for (int k = c.before; k < c.before + c.after; ++k) EventLog::Record("n", {{"n", k}});
        EXPECT_EQ(EventLog::All().size(), c.kept);
        EXPECT_EQ(EventLog::Dropped(), c.dropped);
        // Fatal, because front() and back() on an empty list are undefined.
        ASSERT_FALSE(EventLog::All().empty());
        EXPECT_EQ(EventLog::All().front()["n"], c.firstKept);
        EXPECT_EQ(EventLog::All().back()["n"], c.before + c.after - 1) << "the latest is always kept";
        EXPECT_EQ(EventLog::MarkIndex(), c.markIndex);
        if (c.markIndex < EventLog::All().size()) {
            // Normally the event at the mark is number `before`. In the unread case with 2 and 40
            // that event is gone, and the oldest one left, number 37, stands in its place; hence
            // the larger of the two.
            EXPECT_EQ(EventLog::All()[c.markIndex]["n"], std::max(c.before, c.firstKept));
        }
    }
    EventLog::Reset();
}

// A script's event checks see every event since its mark however small the cap, and its dump says
// how many went before.
TEST_F(ScriptRunnerTest, ScriptsSeeEveryEventSinceTheMarkUnderASmallCap) {
    const fs::path dir = fs::temp_directory_path() / ("orb_script_cap_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    World::Get().CreateObject("Ticker")->AddComponent<Ticker>();
    // The log is limited here and the script goes through Run, not Fresh, whose reset and reload
    // would take away the Ticker just added.
    EventLog::Limit(4, true);
    const std::string snap = (dir / "snap.json").string();
    // Frames 1 to 95 give 9 ticks, and the next 300 give those from 100 to 390, which are the 30
    // counted. They are far over the cap of 4, and the check for n=100 shows that the oldest of
    // them is still there.
    auto [rc, err] = Run("frames 95\nmark\nframes 300\nexpect-events tick == 30\nexpect-order tick n=100 tick n=390\n"
                         "expect-event tick n=100\nmark\nframes 1\ndump " + snap + "\n");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");
    // Of the 39 ticks (frames 10 to 390), the second mark let all but the four latest go.
    EXPECT_EQ(EventLog::Dropped(), 35u);
    std::ifstream in(snap);
    // With exceptions turned off, a missing or broken file gives a discarded value, and the check
    // below reports it together with the file's name.
    const Json dumped = Json::parse(in, nullptr, false);
    ASSERT_TRUE(dumped.is_object()) << snap;
    EXPECT_EQ(dumped.value("eventsDropped", 0), 35);
    ASSERT_EQ(dumped["events"].size(), 4u);
    // The last of the four is the tick at 390: the one frame run after the second mark is 396 and
    // records none.
    EXPECT_EQ(dumped["events"][3]["n"], 390);
    fs::remove_all(dir);
}

// "Absent or hidden" said directly, and a missing instance reading as null at every step.
TEST_F(ScriptRunnerTest, MissingHiddenAndNullAfterAMissingInstance) {
    // Exit codes separate two kinds of trouble. An object that is there and visible is a failed
    // expectation, 1; asking whether a text is hidden, or naming an unknown type, is a mistake in
    // the script, 2. Null passes != against any text or number here, so an absent object satisfies
    // those lines.
    const RunCase cases[] = {
        {"expect-missing path:/Nowhere\nexpect-missing path:/Nowhere.active\nexpect-missing setting:never-stored", 0, ""},
        {"expect-missing path:/Board.parent\nexpect-missing path:/Board.parent.name", 0, ""},
        {"expect path:/Nowhere.name == null\nexpect path:/Nowhere.name != \"Board\"\nexpect path:/Nowhere.localScale.x != 2", 0, ""},
        {"expect-hidden path:/Board/Hidden\nexpect-hidden path:/Nowhere\nexpect-hidden path:/Board.parent.name", 0, ""},
        {"expect-hidden MeshFilter", 1, "got object /Board, active"},  // a component stands for its object
        {"expect-missing path:/Board", 1, "expect failed: line 1: expect-missing path:/Board: got object /Board\n"},
        {"expect-missing path:/Board.tag", 1, "got \"Area\""},
        {"expect-hidden path:/Board/Slot", 1, "expect failed: line 1: expect-hidden path:/Board/Slot: got object /Board/Slot, active\n"},
        {"expect-hidden path:/Board.tag", 2, "script line 1: expect-hidden path:/Board.tag: expect-hidden needs an object; path:/Board.tag is \"Area\""},
        {"expect-missing Boardd.x", 2, "unknown component type \"Boardd\""},
    };
    ExpectRuns([](const std::string& t) { return Fresh(t); }, cases, std::size(cases));
}

// `within F frames` is one bound at every rate, and exclusive; the time-out in seconds is inclusive.
TEST_F(ScriptRunnerTest, WithinIsAnExclusiveBoundInFramesAtEveryRate) {
    // With "within 3 frames" the condition is looked at after 0, 1 and 2 frames. A value reached
    // at frame 2 passes, and one that needs frame 3 fails with "got 2". "within 1 frame" looks
    // only at the current frame and runs none.
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        // 9000 frames last 300 s at 30 a second, 150 s at 60 and 62.5 s at 144. The case with both
        // bounds stops on time first, as 0.1 s is at most 15 frames at these rates, well short of
        // 50 or 100.
        const RunCase cases[] = {
            {"mark\nwait-until frames-since >= 2 within 3 frames\nexpect frame == 2", 0, ""},
            {"mark\nwait-until frames-since >= 0 within 1 frame\nexpect frame == 0", 0, ""},
            {"mark\nwait-until frames-since >= 3 within 3 frames", 1, "got 2 after 2 frames, within 3 frames\n"},
            {"mark\nwait-until frames-since >= 1 within 1 frame", 1, "got 0 after 0 frames, within 1 frame\n"},
            {"let n 2\nmark\nwait-until frames-since >= $n within $n + 1 frames", 0, ""},
            {"mark\nwait-until frames-since >= 5 within 3 frames timeout 10", 1, "within 3 frames"},
            {"mark\nwait-until frames-since >= 50 timeout 0.1 within 100 frames", 1, " after 0.1 s\n"},
            {"mark\nwait-until frames-since >= 9000 within 9001 frames", 0, ""},  // past the default 60 s at every rate
            {"let n 0\nwait-until frame >= 1 within $n frames", 2, "expected a whole number of frames from 1, got 0 from $n"},
        };
        std::vector<RunCase> list(std::begin(cases), std::end(cases));
        ExpectRuns(
            [&](const std::string& t) { return Fresh(t, fps); },
            list.data(), list.size());
    }
}

// ---------------------------------------------------------------- the shipped binary

using Outcome = RunResult;

// Runs the real program as a separate process, so what these tests can see is its exit code, its
// output and the files it leaves. Each test works in a folder of its own.
class ScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name make the folder unique within the process. A slash, which GoogleTest
        // puts into the names of parameterised tests, would turn it into nested folders and is
        // replaced.
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("orb_script_" + std::to_string(::getpid()) + "_" + name);
        // Process ids are used again over time, so a folder left by an interrupted run may have
        // this very name. Old files in it could pass for output of this run.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The folder goes whether the test passed or failed, so a failure has to show in its message
    // what it needs from the files.
    void TearDown() override { fs::remove_all(dir); }

    static std::string Data(const std::string& rel) { return std::string(ORB_TEST_DATA) + "/" + rel; }

    // Runs orbello in `cwd` (default: the test's folder) with its own data folder.
    Outcome Orbello(const std::string& args, const fs::path& cwd = {}) {
        fs::path where = cwd.empty() ? dir : cwd;
        // Creates `where` too if it isn't there yet, which lets a test name a new subfolder and
        // run in it straight away.
        fs::create_directories(where / "data");
        // The data folder option is added after the caller's arguments, so those must be complete
        // and open to a further option. Relative file names in a script end up in `where`, since
        // that is the working folder.
        return RunOrbello(args + " --data-dir " + Quote((where / "data").string()), where);
    }
    Outcome RunScript(const std::string& text, const std::string& scene = "scenes/script_board.json", const std::string& extra = "") {
        // The stream is a temporary and is destroyed at the end of this statement. That flushes
        // and closes the file before the program is started to read it.
        std::ofstream(dir / "test.orb") << text;
        return Orbello("--script " + Quote((dir / "test.orb").string()) + " --scene " + Quote(Data(scene)) + " " + extra);
    }
    fs::path dir;
};

TEST_F(ScriptRunTest, PassingScriptExitsZeroAndLeavesASnapshot) {
    // The script lies in the test data and writes snapshot.json under a relative name, which
    // places it in this test's folder.
    Outcome r = Orbello("--script " + Quote(Data("scripts/board_pass.orb")) + " --scene " + Quote(Data("scenes/script_board.json")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    Json snap = Json::parse(ReadBytes(dir / "snapshot.json"));
    EXPECT_EQ(snap["frame"], 130);
    EXPECT_EQ(snap["screen"], Json::parse(R"({"width": 1080, "height": 2340})"));
    std::vector<std::string> paths;
    for (const auto& o : snap["objects"]) paths.push_back(o["path"]);
    // Compares the whole list with its order: each parent stands before its children, and hidden
    // objects are listed like the others. The indexes 0 and 2 used below depend on it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/Board", "/Board/Slot", "/Board/Hidden", "/Camera"}));
    const Json& board = snap["objects"][0];
    EXPECT_EQ(board["tag"], "Area");
    // The position is held as a float. Widened to a double, -0.35 would be a slightly different
    // number and would not equal the one parsed here, so the writer has to use the short form.
    EXPECT_EQ(board["localPosition"], Json::parse("[0, -0.35, 0]"));  // floats printed as written
    EXPECT_EQ(board["components"]["MeshFilter"]["mesh"], "board");
    const Json& hidden = snap["objects"][2];
    EXPECT_EQ(hidden["active"], false);
    EXPECT_EQ(hidden["activeInHierarchy"], false);
    // The script's settings were stored before the scene was built.
    EXPECT_EQ(snap["settings"], Json::parse(R"({"lives": 3, "player": "Ada Lovelace", "volume": 0.5})"));
    EXPECT_TRUE(snap["events"].is_array());
}

TEST_F(ScriptRunTest, FailedExpectationNamesItsLineAndValue) {
    Outcome r = Orbello("--script " + Quote(Data("scripts/board_fail.orb")) + " --scene " + Quote(Data("scenes/script_board.json")));
    EXPECT_EQ(r.code, 1);
    // The whole of stderr is compared, so a failing script prints this one line and nothing else.
    EXPECT_EQ(r.err, "expect failed: line 4: expect path:/Board/Slot.localPosition.x == 1: got 0.5\n");

    // A wait-until that never comes true fails once its timeout of frames has run.
    r = RunScript("wait-until frame >= 100000 timeout 0.5\n");
    EXPECT_EQ(r.code, 1);
    // Half a second at 60 frames a second is 30 frames, and the value reported is the one read
    // after the last of them.
    EXPECT_EQ(r.err, "expect failed: line 1: wait-until frame >= 100000 timeout 0.5: got 30 after 0.5 s\n");

    r = RunScript("frames 1\nmark\nexpect-event reload index=0\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "expect failed: line 3: expect-event reload index=0: got no \"reload\" event since the mark (0 events of other kinds)\n");
}

TEST_F(ScriptRunTest, ScriptAndSceneErrorsExitTwoWithTheLine) {
    struct Case {
        const char* script;
        const char* scene;
        const char* message;
    };
    // Each script goes wrong in one place, and each case names a scene: most use the board, some a
    // scene that is itself at fault or absent. The messages that end in a colon leave the reason
    // open and fix only the line and its text.
    const Case cases[] = {
        {"frames 1\ntapp 1 1\n", "scenes/script_board.json", "test.orb: script line 2: unknown command \"tapp\"; did you mean \"tap\"?"},
        {"frames 1\n\ntap @path:/Nowhere\n", "scenes/script_board.json", "script line 3: tap @path:/Nowhere: @path:/Nowhere is null, not an object"},
        // The board scene has no camera, no buttons and no input fields.
        {"press world 0 0 0\n", "scenes/script_board.json", "script line 1: press world 0 0 0: the world point has no screen position"},
        {"move @path:/Board\n", "scenes/script_board.json", "script line 1: move @path:/Board: object /Board has no point on screen"},
        {"tap #Controller.OnPlay\n", "scenes/script_board.json", "script line 1: tap #Controller.OnPlay: "},
        {"type path:/Board hello\n", "scenes/script_board.json", "script line 1: type path:/Board hello: "},
        {"expect Boardd.x == 1\n", "scenes/script_board.json", "script line 1: expect Boardd.x == 1: unknown component type \"Boardd\""},
        {"frames 2\nexpect MeshFilter.mesh == \"box\"\n", "scenes/script_two_meshes.json", "script line 2: expect MeshFilter.mesh == \"box\": 2 live MeshFilter components"},
        {"frames 1\n", "scenes/script_bad_field.json", "script_bad_field.json: /objects/0[A]/components/MeshFilter/mesh: expected asset name, got integer"},
        {"frames 1\n", "scenes/no_such_scene.json", "no_such_scene.json: cannot read file"},
    };
    for (const auto& c : cases) {
        Outcome r = RunScript(c.script, c.scene);
        EXPECT_EQ(r.code, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << "\n  stderr: " << r.err;
    }
    // Goes around RunScript, which would write a script file; this one must not exist.
    Outcome r = Orbello("--script " + Quote((dir / "absent.orb").string()));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("absent.orb: cannot read script"), std::string::npos) << r.err;
}

// Requests that would run a process for ever, or fill its memory, stop at once with the line; the
// frame bound is checked at the run's own rate before anything runs.
TEST_F(ScriptRunTest, UnboundedRequestsExitTwoWithTheLine) {
    struct Case {
        std::string script;
        const char* message;
    };
    std::string manyLines;
    // The loop includes its upper bound and so makes 250001 lines, one too many. At 9 bytes each
    // they come to about 2.25 million bytes, below the size limit, so it is the line limit that
    // answers.
    for (int k = 0; k <= 250000; ++k) manyLines += "frames 0\n";
    // Some of these are refused at any rate, when the script is parsed. Others depend on the rate:
    // 5184001 frames is one more than a day holds at 60 a second, 86400 * 60 = 5184000.
    const Case cases[] = {
        {"frames 9223372036854775807\n", "test.orb: script line 1: 9223372036854775807 frames is more than a day of game time at any frame rate"},
        {"dump before.json\nframes 6000000\n", "script line 2: frames 6000000: 6000000 frames at 60 fps is more than a day of game time (at most 5184000)"},
        {"frames 1\nwait-until frame < 0 within 5184001 frames\n", "script line 2: wait-until frame < 0 within 5184001 frames: 5184001 frames at 60 fps"},
        {"wait 1e308\n", "test.orb: script line 1: expected seconds from 0, got 1e+308, more than a day of game time (at most 86400 s)"},
        {"wait-until frame < 0 timeout 1e300\n", "script line 1: expected timeout seconds from 0, got 1e+300, more than a day of game time"},
        {"wait-event reload timeout 86401\n", "script line 1: expected timeout seconds from 0, got 86401, more than a day"},
        {"setting Money float 1e300\nframes 1\n", "test.orb: script line 1: float value 1e300 is out of a float's range"},
        {std::string(script::kMaxScriptBytes + 1, '#'), "test.orb: script line 1: the script is 4194305 bytes; at most 4194304 (4 MB) are read"},
        {manyLines, "test.orb: script line 250001: the script has more than 250000 lines"},
    };
    for (const auto& c : cases) {
        Outcome r = RunScript(c.script);
        // Two of the scripts are megabytes long, so only the first 60 characters go into the
        // message.
        EXPECT_EQ(r.code, 2) << c.script.substr(0, 60);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script.substr(0, 60) << "\n  stderr: " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "before.json"));  // nothing ran
    // A day is game time: at a faster rate the same bound in frames is allowed.
    Outcome r = RunScript("wait-until frame >= 1 within 5184001 frames\n", "scenes/script_board.json", "--fps 1000");
    // At 1000 frames a second a day holds 86400000, so the count refused above is accepted. The
    // condition is true after one frame, which keeps the run short.
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(ScriptRunTest, SameSeedAndScriptGiveIdenticalSnapshots) {
    const std::string args = "--seed 5 --script " + Quote(Data("scripts/board_pass.orb")) + " --scene " +
                             Quote(Data("scenes/script_board.json"));
    // Each run gets its own folder, and with it its own data folder, so the second can't read
    // settings stored by the first.
    ASSERT_EQ(Orbello(args, dir / "a").code, 0);
    ASSERT_EQ(Orbello(args, dir / "b").code, 0);
    std::string a = ReadBytes(dir / "a" / "snapshot.json"), b = ReadBytes(dir / "b" / "snapshot.json");
    // Two empty results would be equal and prove nothing.
    ASSERT_FALSE(a.empty());
    // Compares bytes and not parsed JSON, so the order of keys and the way numbers are written
    // must repeat as well.
    EXPECT_EQ(a, b);
}

// `wait` runs whole frames until the game time has passed; the frame count follows from the rate.
TEST_F(ScriptRunTest, WaitAndFramesAtSeveralFrameRates) {
    struct Case {
        int fps;
        int twoSeconds;  // frames in `wait 2`
        int shortWait;   // frames in `wait 0.075`: the first frame at or past it
    };
    // The short wait falls between two frames at each rate and is rounded up: 0.075 s is 2.25
    // frames at 30, 4.5 at 60 and 10.8 at 144, which gives 3, 5 and 11.
    for (const Case& c : {Case{30, 60, 3}, Case{60, 120, 5}, Case{144, 288, 11}}) {
        int after = c.twoSeconds + c.shortWait;
        std::ostringstream s;
        // The script checks itself as it goes, so a wrong count shows up as a failed line in
        // stderr. "wait 0" must leave the frame as it is, and the last wait stops on the very
        // frame at which its condition becomes true.
        s << "wait 2\nexpect frame == " << c.twoSeconds << "\nexpect time == 2\n"
          << "wait 0.075\nexpect frame == " << after << "\n"
          << "frames 4\nexpect frame == " << after + 4 << "\n"
          << "wait 0\nexpect frame == " << after + 4 << "\n"
          << "wait-until frame >= " << after + 10 << "\nexpect frame == " << after + 10 << "\n";
        Outcome r = RunScript(s.str(), "scenes/script_board.json", "--fps " + std::to_string(c.fps));
        EXPECT_EQ(r.code, 0) << "fps " << c.fps << ": " << r.err;
    }
}

TEST_F(ScriptRunTest, RenderedRunWritesScreenshots) {
    Outcome r = RunScript("frames 2\nscreenshot shot.png\n", "scenes/script_board.json", "--render --screen 108x234");
    ASSERT_EQ(r.code, 0) << r.err;
    // A PNG of the virtual screen's size: the signature, then IHDR's big-endian width and height.
    std::string png = ReadBytes(dir / "shot.png");
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk name,
    // then width at 16 and height at 20.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        // Each byte is made unsigned before it is widened. Where char is signed, the height's low
        // byte, 234, would otherwise read as -22 and fill the upper bits with ones.
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 108u);
    EXPECT_EQ(be32(20), 234u);
}

TEST_F(ScriptRunTest, CommandLine) {
    Outcome r = Orbello("--frobnicate");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown option \"--frobnicate\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: orbello"), std::string::npos);

    // Covers a rate of zero, a missing value, a size with no height, a negative height and a
    // negative seed. "--fps" alone is followed by the data folder option that Orbello adds, so
    // that option must not be taken for the rate.
    for (const char* bad : {"--fps 0", "--fps", "--screen 1080", "--screen 10x-2", "--seed -1"}) {
        r = Orbello(bad);
        EXPECT_EQ(r.code, 2) << bad;
    }
    EXPECT_EQ(Orbello("--help").code, 0);

    // Several files may be checked in one call. The second scene is valid although a script that
    // names its MeshFilter by type alone fails: ambiguity is a matter for the reference, not for
    // the scene.
    r = Orbello("--validate " + Quote(Data("scenes/script_board.json")) + " " + Quote(Data("scenes/script_two_meshes.json")));
    EXPECT_EQ(r.code, 0) << r.err;
    r = Orbello("--validate " + Quote(Data("scenes/script_board.json")) + " " + Quote(Data("scenes/script_bad_field.json")));
    // A bad scene gives 1 when checking is the task itself, but 2 when it keeps a script from
    // running, as in the error cases above. The valid file listed first doesn't hide the bad one.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("script_bad_field.json: /objects/0[A]/components/MeshFilter/mesh: expected asset name, got integer"),
              std::string::npos)
        << r.err;

    // No script: the short demo runs and ends well.
    r = Orbello("--headless --fps 30 --scene " + Quote(Data("scenes/script_board.json")));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("headless demo: 300 frames"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orb::test
