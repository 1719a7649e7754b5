// The painters run under a lock on first use, after every static registration is done.
#include "platform/ui/ui_sprites.h"

#include <mutex>
#include <string_view>

#include "platform/scene/registry.h"

namespace munch {
namespace {

struct Painters {
    std::mutex mutex;
    std::vector<SpritePainter> all;
    size_t painted = 0;  // all[0 .. painted) have run on the main library
};
Painters& ThePainters() {
    static Painters p;
    return p;
}

}  // namespace

void AddSpritePainter(SpritePainter painter) {
    Painters& p = ThePainters();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.all.push_back(painter);
}

SpriteLibrary& UISprites() {
    SpriteLibrary& lib = SpriteLibrary::main();
    Painters& p = ThePainters();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (; p.painted < p.all.size(); ++p.painted) p.all[p.painted](lib);
    return lib;
}

namespace {
struct SpriteAssetKind {
    SpriteAssetKind() {
        RegisterAssetKind<Sprite>("sprite", [](std::string_view name) -> Sprite* {
            return const_cast<Sprite*>(UISprites().Find(name));
        });
        RegisterAssetNamer(typeid(Sprite), [](const void* p) {
            return p ? static_cast<const Sprite*>(p)->name : std::string();
        });
    }
};
const SpriteAssetKind kSpriteAssetKind;
}  // namespace

}  // namespace munch
