// WAV files: what we write reads back, the sample formats other tools write are read, and a broken
// file is an error that names it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/sound/audio_clip.h"
#include "support/temp_dir.h"

namespace munch {
namespace {

// A WAV header and data built by hand, for formats we do not write ourselves.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data, bool withJunkChunk = false) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, as RIFF files store numbers: 44100 (0xAC44) becomes 44 AC 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
    };
    tag("RIFF");
    u32(0);  // patched below
    tag("WAVE");
    tag("fmt ");
    // Size of the fmt body written next: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    if (withJunkChunk) {
        tag("LIST");
        // The size leaves out the pad byte, which here is the terminating zero of "abc", since tag
        // copies four bytes. A reader that forgets the pad looks for the data chunk one byte
        // early.
        u32(3);
        tag("abc");  // 3 bytes of body and the pad byte of an odd-sized chunk
    }
    tag("data");
    u32(uint32_t(data.size()));
    for (uint8_t v : data) b.push_back(v);
    // The RIFF size counts all that follows its own field, so it is known only now: 44 bytes with
    // no data give 36.
    uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

TEST(Wav, WhatWeWriteReadsBack) {
    AudioClip c;
    c.sampleRate = 32000;
    for (int i = 0; i < 320; ++i) c.samples.push_back(0.8f * std::sin(i * 0.1f));
    c.samples.push_back(1.5f);  // out of range: clamped on write
    const test::TempDir dir("munch-wav");
    const std::string path = dir / "roundtrip.wav";
    WriteWav(c, path);
    AudioClip back = LoadWav(path);
    EXPECT_EQ(back.sampleRate, 32000);
    ASSERT_EQ(back.frames(), c.frames());
    // Stops before the last sample, which was clamped and is checked on its own. The tolerance is
    // just over one 16-bit step, 1/32768.
    for (size_t i = 0; i + 1 < c.frames(); ++i) ASSERT_NEAR(back.samples[i], c.samples[i], 1.0 / 32000) << i;
    EXPECT_NEAR(back.samples.back(), 1.0f, 1e-4);
}

TEST(Wav, ReadsStereoAsMonoAndSkipsUnknownChunks) {
    // two frames of 16-bit stereo: (16384, -16384) and (32767, 32767)
    std::vector<uint8_t> d = {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0xFF, 0x7F};
    // Channels are averaged: 16384 and -16384 are 0.5 and -0.5, which cancel to 0, while two equal
    // samples keep their value.
    AudioClip c = ParseWav(Wav(1, 2, 44100, 16, d, true), "stereo.wav");
    ASSERT_EQ(c.frames(), 2u);
    EXPECT_NEAR(c.samples[0], 0.0f, 1e-6);
    EXPECT_NEAR(c.samples[1], 32767 / 32768.0f, 1e-6);
}

TEST(Wav, ReadsEightBitAndFloat) {
    // 8-bit samples are unsigned with silence at 128, so 0 maps to -1 and 128 to 0.
    AudioClip u8 = ParseWav(Wav(1, 1, 8000, 8, {0, 128, 255}), "u8.wav");
    ASSERT_EQ(u8.frames(), 3u);
    EXPECT_FLOAT_EQ(u8.samples[0], -1.0f);
    EXPECT_FLOAT_EQ(u8.samples[1], 0.0f);
    float f[2] = {0.25f, -0.5f};
    // Takes the raw bytes of both floats, 4 each; format 3 with 32 bits marks them as float
    // samples.
    std::vector<uint8_t> d(reinterpret_cast<uint8_t*>(f), reinterpret_cast<uint8_t*>(f) + 8);
    AudioClip fl = ParseWav(Wav(3, 1, 48000, 32, d), "float.wav");
    ASSERT_EQ(fl.frames(), 2u);
    EXPECT_FLOAT_EQ(fl.samples[1], -0.5f);
    EXPECT_EQ(fl.sampleRate, 48000);
}

TEST(Wav, BrokenFilesNameThemselves) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    std::vector<uint8_t> noData = Wav(1, 1, 8000, 16, {});
    // 12 bytes of RIFF header plus 8 + 16 of fmt make 36, so the cut removes exactly the 8-byte
    // data chunk header.
    noData.resize(36);  // header and fmt only
    const Row rows[] = {
        {"not riff",
         {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0},
         "sound: wav 'x.wav': expected a RIFF/WAVE header"},
        {"no data", noData, "sound: wav 'x.wav': no 'data' chunk"},
        {"12-bit", Wav(1, 1, 8000, 12, {0, 0}),
         "expected PCM 8/16/24/32-bit or float 32/64-bit samples, got format 1 with 12 bits"},
        {"zero channels", Wav(1, 0, 8000, 16, {0, 0}), "expected 1 to 8 channels, got 0"},
        {"absurd rate", Wav(1, 1, 10, 16, {0, 0}), "expected a sample rate of 1000..384000 Hz, got 10"},
    };
    for (const Row& r : rows) {
        try {
            ParseWav(r.bytes, "x.wav");
            // Records a failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << r.what << ": no error";
        } catch (const SoundError& e) {
            // Searches for a part of the message, as some rows give only its ending, without the
            // file name.
            EXPECT_NE(std::string(e.what()).find(r.expected), std::string::npos)
                << r.what << ": " << e.what();
        }
    }
    try {
        LoadWav("/nonexistent/x.wav");
        ADD_FAILURE() << "missing file: no error";
    } catch (const SoundError& e) {
        // Here the whole message must match, including the path as it was passed in.
        EXPECT_STREQ(e.what(), "sound: wav '/nonexistent/x.wav': cannot open the file");
    }
}

}  // namespace
}  // namespace munch
