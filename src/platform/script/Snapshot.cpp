/*
 * Builds one JSON tree describing the running world, then normalises its numbers and prints it.
 * Snapshot collects the clock, screen, objects, settings and events in turn, walking down from the
 * world's root objects; a last pass over the finished tree gives its floating-point numbers their
 * stable form. Nothing is kept between calls, so the result shows the state at the moment of the
 * call.
 */
#include "platform/script/Snapshot.h"

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/SceneLoader.h"
#include "platform/Screen.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/script/Script.h"

namespace orb::script {
namespace {

Json V3(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// Appends the object, then its children depth first, to one flat array, so a parent comes before
// its descendants. An object being destroyed is left out together with its whole subtree.
void AddObject(const GameObject* g, WriteCtx& ctx, Json& out) {
    if (g->destroying()) return;
    const Transform* t = g->transform();
    Json o = Json::object();
    o["path"] = g->Path();
    o["name"] = g->name;
    o["tag"] = g->tag;
    o["active"] = g->activeSelf();
    o["activeInHierarchy"] = g->activeInHierarchy();
    o["position"] = V3(t->position());
    o["localPosition"] = V3(t->localPosition());
    o["localEuler"] = V3(t->localEulerAngles());
    o["localScale"] = V3(t->localScale());
    o["components"] = SceneLoader::WriteComponents(g, ctx);
    out.push_back(std::move(o));
    for (const Transform* c : t->children()) AddObject(c->gameObject(), ctx, out);
}

// Floats widened to double print with noise digits (0.1f -> 0.10000000149011612); print them as written.
void Stabilise(Json& j) {
    if (j.is_number_float()) j = StableNumber(j.get<double>());
    else if (j.is_array() || j.is_object())
        for (auto& e : j) Stabilise(e);
}

}  // namespace

Json Snapshot() {
    Json s = Json::object();
    s["time"] = Time::time;
    s["frame"] = Time::frameCount;
    s["screen"] = {{"width", Screen::width}, {"height", Screen::height}};
    WriteCtx ctx;
    ctx.ref = [](const GameObject* g) -> Json { return g->Path(); };
    Json objects = Json::array();
    for (const GameObject* g : World::Get().Roots()) AddObject(g, ctx, objects);
    s["objects"] = std::move(objects);
    Json settings = Json::object();
    for (const auto& e : Settings::All()) {
        // The entry's type picks the member that holds the value; a type other than int or float
        // is written as the string.
        if (e.type == "int") settings[e.key] = e.i;
        else if (e.type == "float") settings[e.key] = e.f;
        else settings[e.key] = e.s;
    }
    s["settings"] = std::move(settings);
    s["events"] = EventLog::All();
    // Only when the log dropped some, so a snapshot reads as before for every run that drops none.
    if (EventLog::Dropped()) s["eventsDropped"] = EventLog::Dropped();
    Stabilise(s);
    return s;
}

// Bytes that are not valid UTF-8 come out as replacement characters; the default handler of dump
// would throw on them.
std::string SnapshotText() { return Snapshot().dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace orb::script
