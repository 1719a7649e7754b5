// Test behaviours shared by the scene tests: Probe writes every engine callback it gets into one
// journal ("A.Awake", "A.Update"...), and runs an optional hook so a test can act at a given moment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace munch::test {

inline std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

class Probe : public Behaviour {
  public:
    std::string label = "?";
    int seqSteps = 0;         // Start starts a sequence that logs this many steps, one per frame
    Object* buddy = nullptr;  // a reference, for copy and load tests
    Probe* peer = nullptr;
    static inline std::function<void(Probe&, const std::string& phase)> hook;

    static void Reflect(Reflector<Probe>& r) {
        r.field("label", &Probe::label)
            .field("seqSteps", &Probe::seqSteps)
            .field("buddy", &Probe::buddy)
            .field("peer", &Probe::peer)
            .op("Note", &Probe::Note);
    }

    void Awake() override { Log("Awake"); }
    void Start() override {
        Log("Start");
        if (seqSteps > 0) StartCoroutine(StepsCr());
    }
    void Update() override { Log("Update"); }
    void LateUpdate() override { Log("Late"); }
    void Note(const std::string& what) { Log("Note:" + what); }

    Co StepsCr() {
        for (int i = 0; i < seqSteps; ++i) {
            Log("seq" + std::to_string(i));
            co_await NextFrame();
        }
        Log("seqEnd");
    }

    void Log(const std::string& phase) {
        Journal().push_back(label + "." + phase);
        if (hook) hook(*this, phase);
    }
};

}  // namespace munch::test
