// The audio subsystem and the clip asset kind. Rendered banks are cached per table file for the
// whole process: scene fields hold plain clip pointers, so a clip must outlive every scene and
// every world, and tests that build many worlds render the table only once.
#include "platform/sound/audio_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/sound/audio_clip.h"
#include "platform/sound/audio_source.h"

namespace munch {

namespace {

std::string DefaultTable(const World& world) {
    std::string rel = "sounds/sounds.json";
    if (world.options().contentDir.empty()) return rel;
    return (std::filesystem::path(world.options().contentDir) / rel).string();
}

// Scene files name clips by sound name; this resolves them on the loading world.
const bool kClipAssetKind = [] {
    RegisterAssetKind<AudioClip>("sound clip", [](std::string_view name) -> AudioClip* {
        World* world = World::Current();
        if (!world) return nullptr;
        ClipRef clip;
        try {
            if (AudioSystem* audio = world->system<AudioSystem>())
                clip = audio->FindClip(name);
            else
                clip = AudioSystem::SharedBank(DefaultTable(*world))->Find(name);
        } catch (const SoundError& e) {
            world->log().Error(e.what());  // the table itself is broken: say so, then the name misses
            return nullptr;
        }
        // Shared-bank clips live for the whole run, so the plain pointer the field keeps is safe.
        return const_cast<AudioClip*>(clip.get());
    });
    RegisterAssetNamer(std::type_index(typeid(AudioClip)), [](const void* c) {
        return c ? static_cast<const AudioClip*>(c)->name : std::string();
    });
    return true;
}();

}  // namespace

std::shared_ptr<const SoundBank> AudioSystem::SharedBank(const std::string& tablePath) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const SoundBank>> banks;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = banks.find(tablePath);
    if (it != banks.end()) return it->second;
    auto bank = std::make_shared<const SoundBank>(SoundBank::Deferred(LoadSoundTable(tablePath)));
    banks.emplace(tablePath, bank);
    return bank;
}

AudioSystem::AudioSystem(AudioSystemOptions options) : options_(std::move(options)) {
    (void)kClipAssetKind;
    plays_.resize(kPlayLogSize);
}

AudioSystem::~AudioSystem() {
    if (prefetch_.joinable()) prefetch_.join();
}  // the device closes here, after every source has gone

void AudioSystem::PrefetchSounds() {
    const AudioBackend backend =
        options_.backend.value_or(world().options().headless ? AudioBackend::Off : AudioBackend::System);
    if (backend == AudioBackend::Off || prefetch_.joinable()) return;
    std::shared_ptr<const SoundBank> bank;
    try {
        sounds();
        bank = bank_;
    } catch (const std::exception&) {
        return;  // the table cannot be read: the first use says so, on the world's log
    }
    std::vector<ClipRef> clips;
    for (const std::string& name : bank->names()) clips.push_back(bank->Find(name));
    std::stable_sort(clips.begin(), clips.end(),
                     [](const ClipRef& a, const ClipRef& b) { return a->frames() > b->frames(); });
    prefetch_ = std::thread([bank, clips = std::move(clips)] {
        for (const ClipRef& c : clips) {
            try {
                c->Samples();
            } catch (const SoundError&) {
                // A render that fails fails again where the clip is played, and is reported there.
            }
        }
    });
}

AudioSystem* AudioSystem::Of(World& world) {
    if (AudioSystem* a = world.system<AudioSystem>()) return a;
    if (world.inFrame()) return nullptr;
    return &world.AddSystem<AudioSystem>();
}

AudioDevice& AudioSystem::device() {
    if (!device_) {
        AudioDeviceOptions o;
        o.backend =
            options_.backend.value_or(world().options().headless ? AudioBackend::Off : AudioBackend::System);
        o.loopbackSampleRate = options_.loopbackSampleRate;
        World* w = &world();
        o.notice = [w](const std::string& text) { w->log().Info(text); };
        device_ = std::make_unique<AudioDevice>(std::move(o));
    }
    return *device_;
}

std::string AudioSystem::soundTablePath() const {
    return options_.soundTable.empty() ? DefaultTable(world()) : options_.soundTable;
}

const SoundBank& AudioSystem::sounds() {
    if (!bank_) bank_ = SharedBank(soundTablePath());
    return *bank_;
}

ClipRef AudioSystem::FindClip(std::string_view name) {
    if (ClipRef c = extra_.Find(name)) return c;
    return sounds().Find(name);
}

void AudioSystem::AddClip(std::string name, ClipRef clip) {
    extra_.Add(std::move(name), std::move(clip));
}

void AudioSystem::RecordPlay(const AudioClip& clip) {
    PlayRecord& r = plays_[size_t(playCount_ % kPlayLogSize)];
    r.frame = world().time().frameCount;
    r.clip = clip.name;  // sound names fit the string's inline buffer: no allocation
    ++playCount_;
}

std::vector<PlayRecord> AudioSystem::recentPlays() const {
    std::vector<PlayRecord> out;
    uint64_t n = std::min<uint64_t>(playCount_, kPlayLogSize);
    for (uint64_t i = playCount_ - n; i < playCount_; ++i) out.push_back(plays_[size_t(i % kPlayLogSize)]);
    return out;
}

void AudioSystem::BeginFrame() {
    // Silent players run on real time; a paused application holds them where they are.
    if (device_ && !world().paused()) device_->Advance(world().time().unscaledDeltaTime);
}

void AudioSystem::OnPauseChanged(bool paused) {
    if (device_) device_->SetPaused(paused);
}

std::string AudioSystem::DumpJson() const {
    nlohmann::json plays = nlohmann::json::array();
    for (const PlayRecord& r : recentPlays()) plays.push_back({{"frame", r.frame}, {"clip", r.clip}});
    // Each player by its object's path, in the scene's order; state and position on the frame clock
    // (6 significant digits, as the world's dump writes numbers).
    std::vector<const AudioSource*> sources = sources_;
    std::stable_sort(sources.begin(), sources.end(), [](const AudioSource* a, const AudioSource* b) {
        return a->object()->path() < b->object()->path();
    });
    nlohmann::json players = nlohmann::json::array();
    for (const AudioSource* s : sources) {
        char position[32];
        std::snprintf(position, sizeof position, "%.6g", s->positionOnFrameClock());
        players.push_back({{"source", s->object()->path()},
                           {"clip", s->clip() ? s->clip()->name : std::string()},
                           {"playing", s->playingOnFrameClock()},
                           {"position", std::strtod(position, nullptr)}});
    }
    return nlohmann::json{{"plays", plays}, {"playCount", playCount_}, {"players", players}}.dump();
}

}  // namespace munch
