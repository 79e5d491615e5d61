// The canonical layout of scene files: what goes on one line, what is split, and that a rewrite
// changes the layout only, never the JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Assets.h"
#include "platform/SceneFormat.h"

namespace orb::test {
namespace {

TEST(SceneFormatTest, ShortValuesOnOneLineLongOnesSplitChildrenAlwaysSplit) {
    // This value alone is kSceneLineWidth characters before its quotes, key and indent, so no
    // layout can hold its line inside the width. The record around it has to split, yet the string
    // itself must stay whole.
    const std::string longName(kSceneLineWidth, 'x');
    struct Case {
        const char* name;
        Json in;
        std::string out;
    };
    const Case cases[] = {
        {"a node that fits", Json::parse(R"({"name":"A","position":[1,2.5,-0.35],"scale":[1,1,1]})"),
         "{\"name\": \"A\", \"position\": [1, 2.5, -0.35], \"scale\": [1, 1, 1]}\n"},
        {"empty containers", Json::parse(R"({"a":{},"b":[]})"), "{\"a\": {}, \"b\": []}\n"},
        {"a long string keeps its line; its neighbours stay short",
         Json{{"comment", longName}, {"v", {1, 2}}},
         "{\n  \"comment\": \"" + longName + "\",\n  \"v\": [1, 2]\n}\n"},
        {"children split even when short", Json::parse(R"({"name":"P","children":[{"name":"C"}]})"),
         "{\n  \"name\": \"P\",\n  \"children\": [\n    {\"name\": \"C\"}\n  ]\n}\n"},
        {"an empty children list is not a tree", Json::parse(R"({"name":"P","children":[]})"),
         "{\"name\": \"P\", \"children\": []}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatSceneJson(c.in), c.out);
    }
}

TEST(SceneFormatTest, ALineNeverPassesTheWidthUnlessOneValueDoes) {
    // Twenty vectors: the record does not fit, each vector does, with its key and comma.
    Json rows = Json::object();
    for (int k = 0; k < 20; ++k) rows["row" + std::to_string(k)] = {k * 1.25, -0.35, 5.15 + k};
    // A bare braced list lets the library choose between array and object; naming Json::array
    // fixes "objects" as a list, here with one record in it.
    Json scene = {{"objects", Json::array({{{"name", "N"}, {"components", {{"Rows", rows}}}}})}};
    const std::string text = FormatSceneJson(scene);
    std::istringstream lines(text);
    std::string line;
    int vectorLines = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), static_cast<size_t>(kSceneLineWidth)) << line;
        // Adds 1 only when a row's key and its closing bracket share a line. A vector split over
        // several lines adds nothing, and the count below falls short of 20.
        vectorLines += line.find("\"row") != std::string::npos && line.find(']') != std::string::npos;
    }
    EXPECT_EQ(vectorLines, 20);
    EXPECT_EQ(Json::parse(text), scene);
    EXPECT_EQ(FormatSceneJson(Json::parse(text)), text) << "a rewrite of a rewrite changes nothing";
}

TEST(SceneFormatTest, ShippedScenesReadBackAsTheSameJson) {
    for (const char* name : {"game.json", "game_menus.json", "game_results.json"}) {
        SCOPED_TRACE(name);
        // Binary mode hands the parser the file's bytes with no newline translation.
        std::ifstream in(AssetPath(std::string("scenes/") + name), std::ios::binary);
        // A file that can't be opened ends the whole test here, so the names after it go unchecked
        // in that run.
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        const Json j = Json::parse(text.str());
        // Both sides are parsed values, so this says nothing about how the shipped files are laid
        // out on disk.
        EXPECT_EQ(Json::parse(FormatSceneJson(j)), j);
    }
}

}  // namespace
}  // namespace orb::test
