// A behaviour for the ui tests that records the operations buttons call on it.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch::test {

class UiProbe : public Behaviour {
  public:
    std::vector<std::string> calls;
    void Record(const std::string& s) { calls.push_back(s); }
    void Ping() { calls.push_back("ping"); }
    static void Reflect(Reflector<UiProbe>& r) {
        r.op("Record", &UiProbe::Record).op("Ping", &UiProbe::Ping);
    }
};

}  // namespace munch::test
