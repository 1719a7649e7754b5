// WAV reading and writing for audio clips. The reader walks the RIFF chunks (skipping any it does
// not know, such as LIST), takes the first 'fmt ' and 'data', and mixes channels down to mono.
#include "platform/sound/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace munch {

// Only the promised frame count is known here: frames() and lengthSeconds() answer from it without
// rendering, while the public samples vector stays empty. Code that needs the data has to go
// through Samples().
AudioClip AudioClip::Deferred(std::string name, int sampleRate, size_t frames,
                              std::function<std::vector<float>()> render) {
    AudioClip clip;
    clip.name = std::move(name);
    clip.sampleRate = sampleRate;
    clip.deferred_ = std::make_shared<Pending>();
    clip.deferred_->frames = frames;
    clip.deferred_->render = std::move(render);
    return clip;
}

// A plain clip returns its own vector. A deferred one returns the vector inside the shared
// Pending, which this const method may fill because constness does not reach through the
// shared_ptr. That reference lasts as long as some copy of the clip does.
const std::vector<float>& AudioClip::Samples() const {
    if (!deferred_) return samples;
    Pending& p = *deferred_;
    // Concurrent callers wait here until the first render finishes. If the lambda throws, the
    // once_flag stays unset, which is what lets a later call try again.
    std::call_once(p.once, [&] {
        std::vector<float> made = p.render();
        // Checked before the move, so a render of the wrong length never becomes visible. Lengths
        // already handed out by frames() would otherwise disagree with the data.
        if (made.size() != p.frames)
            throw SoundError("clip '" + name + "': rendered " + std::to_string(made.size()) +
                             " samples, expected " + std::to_string(p.frames));
        p.samples = std::move(made);
    });
    return p.samples;
}

std::vector<int16_t> AudioClip::ToInt16() const {
    const std::vector<float>& samples = Samples();
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // The same scale as the reader (1/32768), so a written clip reads back to within half a step.
        long v = std::lround(double(samples[i]) * 32768.0);
        // Full scale is lopsided in 16 bits: -1.0 gives exactly -32768, but 1.0 gives 32768, which
        // would wrap to a negative value in the cast and is clamped to 32767.
        out[i] = int16_t(std::clamp(v, -32768L, 32767L));
    }
    return out;
}

namespace {

// Little-endian whatever the host: bytes 44 AC 00 00 (hex) give 0x44 + 0xAC00 = 44100. The top
// byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 would overflow
// an int.
uint32_t ReadU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four characters without a terminator, so the tag must have at least four; "fmt "
// needs its trailing space.
void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

[[noreturn]] void Fail(const std::string& source, const std::string& what) {
    throw SoundError("sound: wav '" + source + "': " + what);
}

// One sample of the given format at p, as a float in [-1, 1].
float DecodeSample(const uint8_t* p, int format, int bits) {
    // Format 3 is IEEE float and 1 is integer PCM. ParseWav has already rejected other pairings of
    // format and width, so a float that is not 32 bits wide is 64 here, and the default case below
    // is 32-bit PCM.
    if (format == 3) {
        if (bits == 32) {
            float f;
            // Copied rather than cast, because a sample inside the byte vector need not be aligned
            // for a float.
            std::memcpy(&f, p, 4);
            return f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return float(d);
    }
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1.0 and 255 becomes
            // 127/128.
            return (int(p[0]) - 128) / 128.0f;
        case 16:
            return int16_t(ReadU16(p)) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so their sign bit lands in bit 31, and
            // the shift back down extends it: FF FF FF becomes 0xFFFFFF00, then -1.
            int32_t v = int32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24) >> 8;
            return v / 8388608.0f;
        }
        default:
            return int32_t(ReadU32(p)) / 2147483648.0f;
    }
}

}  // namespace

AudioClip ParseWav(const std::vector<uint8_t>& bytes, const std::string& source) {
    // The length test comes first so both compares stay inside the vector. The RIFF size field at
    // offset 4 is not consulted; the real byte count bounds the walk.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        Fail(source, "expected a RIFF/WAVE header");
    int format = 0, channels = 0, bits = 0, rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        size_t size = ReadU32(chunk + 4);
        size_t body = pos + 8;
        // Cannot wrap below zero, because the loop condition guarantees that the 8-byte chunk
        // header fits.
        size_t avail = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && format == 0) {
            // Both the declared size and the bytes really present must cover the 16 bytes of
            // fields read below.
            if (size < 16 || avail < 16) Fail(source, "'fmt ' chunk shorter than 16 bytes");
            format = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            rate = int(ReadU32(chunk + 12));
            bits = ReadU16(chunk + 22);
            // 0xFFFE marks the extensible layout, where the real format code is the first two
            // bytes of the sub-format at offset 24 of the chunk body.
            if (format == 0xFFFE && size >= 40 && avail >= 40) format = ReadU16(chunk + 8 + 24);
        } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
            data = chunk + 8;
            dataSize = std::min(size, avail);  // a truncated file keeps what it has
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a
        // 5-byte body advances 8 + 5 + 1 = 14 bytes.
        pos = body + size + (size & 1);
    }
    // Validation waits until the walk is over, so 'data' may come before 'fmt '. These checks also
    // guarantee that frameBytes below is never zero.
    if (format == 0) Fail(source, "no 'fmt ' chunk");
    if (!data) Fail(source, "no 'data' chunk");
    bool pcmOk = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool floatOk = format == 3 && (bits == 32 || bits == 64);
    if (!pcmOk && !floatOk)
        Fail(source, "expected PCM 8/16/24/32-bit or float 32/64-bit samples, got format " +
                         std::to_string(format) + " with " + std::to_string(bits) + " bits");
    if (channels < 1 || channels > 8)
        Fail(source, "expected 1 to 8 channels, got " + std::to_string(channels));
    if (rate < 1000 || rate > 384000)
        Fail(source, "expected a sample rate of 1000..384000 Hz, got " + std::to_string(rate));

    AudioClip clip;
    clip.name = source;
    clip.sampleRate = rate;
    size_t bytesPerSample = size_t(bits / 8);
    size_t frameBytes = bytesPerSample * size_t(channels);
    // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
    // frame, give 2 frames.
    size_t frames = dataSize / frameBytes;
    clip.samples.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += DecodeSample(data + f * frameBytes + size_t(c) * bytesPerSample, format, bits);
        // Averaging instead of summing keeps the mix within the range of its channels: 0.5 and
        // -0.1 give 0.2.
        clip.samples[f] = sum / float(channels);
    }
    return clip;
}

AudioClip LoadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot open the file");
    // The extra parentheses around the first iterator stop this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseWav(bytes, path);
}

std::vector<uint8_t> EncodeWav(const AudioClip& clip) {
    std::vector<int16_t> pcm = clip.ToInt16();
    uint32_t dataBytes = uint32_t(pcm.size() * 2);
    std::vector<uint8_t> b;
    // 44 header bytes: 12 for RIFF/WAVE, 24 for the 'fmt ' chunk and 8 for the 'data' chunk
    // header.
    b.reserve(44 + dataBytes);
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 plus the data.
    PutU32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    PutU32(b, 16);
    PutU16(b, 1);  // PCM
    PutU16(b, 1);  // mono
    PutU32(b, uint32_t(clip.sampleRate));
    // Bytes per second: one channel of 2-byte samples, so 44100 Hz gives 88200. The next two
    // fields are bytes per frame and bits per sample.
    PutU32(b, uint32_t(clip.sampleRate) * 2);
    PutU16(b, 2);
    PutU16(b, 16);
    PutTag(b, "data");
    PutU32(b, dataBytes);
    for (int16_t s : pcm) PutU16(b, uint16_t(s));
    return b;
}

void WriteWav(const AudioClip& clip, const std::string& path) {
    // Encoded before the file is opened, because opening truncates it: a deferred clip whose
    // render throws leaves an existing file untouched.
    std::vector<uint8_t> b = EncodeWav(clip);
    std::ofstream out(path, std::ios::binary);
    if (!out) Fail(path, "cannot create the file");
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!out) Fail(path, "write failed");
}

}  // namespace munch
