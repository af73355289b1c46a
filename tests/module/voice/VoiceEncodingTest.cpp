#include <gtest/gtest.h>

#include <cstring>

#include "engine/data/Base64.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "module/voice/MicrophoneStreamer.h"
#include "module/voice/VoiceEncoding.h"

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(VoiceEncoding, ClampedAndWrappedConversionsOfTheEdgeSamples) {
    struct Case {
        float x;
        std::int16_t clamped;
        std::int16_t wrapped;
    };
    for (const Case& c : {Case{1.5f, 32767, -16386}, Case{-1.5f, -32767, 16386}, Case{0.99999f, 32766, 32766},
                          Case{-1.0f, -32767, -32767}, Case{1.0f, 32767, 32767}, Case{0.0f, 0, 0},
                          Case{-0.5f, -16383, -16383}}) {
        EXPECT_EQ(voice::ClampedPcm16(c.x), c.clamped) << c.x;
        EXPECT_EQ(voice::WrappedPcm16(c.x), c.wrapped) << c.x;
    }
    const std::vector<float> samples{1.5f, -1.5f, 0.99999f};
    EXPECT_EQ(MicrophoneStreamer::ConvertFloatToPCM16(samples),
              (std::vector<std::int16_t>{32767, -32767, 32766}));
}

TEST(VoiceEncoding, HeaderForOneSecondOfSixteenKilohertzMono) {
    const auto h = MicrophoneStreamer::CreateWavHeader(32000, 16000, 1, 16);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(h, 4), 32036u);
    EXPECT_EQ(std::memcmp(&h[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(h, 16), 16u);
    EXPECT_EQ(Le16(h, 20), 1);
    EXPECT_EQ(Le16(h, 22), 1);
    EXPECT_EQ(Le32(h, 24), 16000u);
    EXPECT_EQ(Le32(h, 28), 32000u);
    EXPECT_EQ(Le16(h, 32), 2);
    EXPECT_EQ(Le16(h, 34), 16);
    EXPECT_EQ(std::memcmp(&h[36], "data", 4), 0);
    EXPECT_EQ(Le32(h, 40), 32000u);
}

TEST(VoiceEncoding, ChunkIsHeaderAndPcmInBase64InsideACompactAudioInput) {
    std::vector<float> samples(16000, 0.25f);
    samples[0] = 2.0f;
    const std::string base64 = MicrophoneStreamer::ProcessAudioChunk(samples);
    EXPECT_EQ(base64.size(), 42728u);
    EXPECT_EQ(base64.find('\n'), std::string::npos);
    const auto bytes = engine::Base64Decode(base64);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 32044u);
    EXPECT_EQ(Le32(*bytes, 40), 32000u);
    EXPECT_EQ(static_cast<std::int16_t>(Le16(*bytes, 44)), 32767);
    EXPECT_EQ(static_cast<std::int16_t>(Le16(*bytes, 46)), 8191);

    const std::string message = voice::AudioInputMessage(base64);
    EXPECT_EQ(message.rfind(R"({"type":"audio_input","data":")", 0), 0u);
    const auto parsed = engine::data::ParseJson(message);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ((*parsed.value)["data"].get<std::string>(), base64);
    // The hand-written form is the record's compact JSON.
    voice::AudioInputPayload record;
    record.data = base64;
    EXPECT_EQ(engine::data::WriteJson(record), message);
}

}  // namespace
