/*
 * Checks the steps that turn float samples into the message sent to the voice service: 16-bit
 * conversion, WAV header, base64 and JSON. The tests build on each other's subject, from single
 * samples to blocks, then the header, then a whole message taken apart again. Faster or
 * hand-written forms are compared with a plainer one that gives the expected result, so a change
 * to either side shows up as a difference. The tests share no state, just the two little-endian
 * readers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/data/Base64.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "module/voice/MicrophoneStreamer.h"
#include "module/voice/VoiceEncoding.h"

namespace {

// The top byte is cast before the shift because a byte promotes to int, where a value of 0x80 or
// more shifted by 24 would not fit. Indexing is unchecked, so at + 3 must lie inside the buffer.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Returns the raw bits; callers cast to int16_t to read a sample, so 0x8001 becomes -32767.
std::uint16_t Le16(const std::vector<std::uint8_t>& b, size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(VoiceEncoding, ClampedAndWrappedConversionsOfTheEdgeSamples) {
    struct Case {
        float x;
        std::int16_t clamped;
        std::int16_t wrapped;
    };
    // Both rules scale by 32767 and cut towards zero: -0.5 gives -16383.5 and then -16383. They
    // differ outside -1 to 1: 1.5 gives 49150, which is clamped to 32767 or wrapped to 49150 -
    // 65536 = -16386.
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

TEST(VoiceEncoding, BlockConversionAgreesWithTheSampleRuleOnEveryLengthAndOddValue) {
    // The block form works eight samples at a time: lengths around that width put values in the tail too.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{1.5f, -1.5f, 0.99999f, -1.0f,  1.0f, 0.0f,  -0.5f, nan,
                                    inf,  -inf,  1e-8f,    -1e-8f, 0.3f, -0.7f, 1e30f, -0.0f};
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 17u, 31u}) {
        // Shifting the table moves the odd values between block and tail. With length 9, the
        // single tail sample is infinity at shift 0 and NaN at shift 15, since (8 + 15) % 16 = 7.
        for (size_t shift = 0; shift < values.size(); shift += 5) {
            std::vector<float> samples(length);
            for (size_t i = 0; i < length; ++i) samples[i] = values[(i + shift) % values.size()];
            // The extra byte is a guard against writing too far, and it keeps the buffer non-empty
            // for length 0.
            std::vector<std::uint8_t> bytes(length * 2 + 1, 0xAB);
            voice::WritePcm16Clamped(samples, bytes.data());
            EXPECT_EQ(bytes.back(), 0xAB) << "wrote past the end, length " << length;
            for (size_t i = 0; i < length; ++i)
                EXPECT_EQ(static_cast<std::int16_t>(Le16(bytes, 2 * i)), voice::ClampedPcm16(samples[i]))
                    << "length " << length << ", sample " << i << " = " << samples[i];
        }
    }
    // The loop only shows that both forms agree on NaN; this fixes the value they agree on.
    EXPECT_EQ(voice::ClampedPcm16(nan), 0);
}

TEST(VoiceEncoding, HeaderForOneSecondOfSixteenKilohertzMono) {
    // The sizes follow from the arguments: 32000 data bytes + 36 = 32036 for the RIFF size, 16000
    // * 1 * 2 = 32000 bytes per second, and 2 bytes per frame.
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
    // Tells clamping from wrapping: 65534 would wrap to -2, but 32767 is expected below.
    samples[0] = 2.0f;
    const std::string base64 = MicrophoneStreamer::ProcessAudioChunk(samples);
    // 44 + 32000 = 32044 bytes make 10682 groups of three, the last one partly filled, and each
    // becomes four characters.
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

    // The streamer's one-buffer encoding writes the same message, also when its scratch held a longer chunk.
    std::vector<std::uint8_t> scratch(90000, 0xFF);
    std::string direct = "left over";
    voice::EncodeAudioInputMessage(samples, 16000, scratch, direct);
    EXPECT_EQ(direct, message);
    const std::vector<float> odd{0.5f, -0.25f, 1.0f, -1.0f};  // 52 bytes: the base64 ends in padding
    voice::EncodeAudioInputMessage(odd, 44100, scratch, direct);
    EXPECT_EQ(direct, voice::AudioInputMessage(voice::EncodeWavChunk(odd, 44100)));
    EXPECT_EQ(direct.substr(direct.size() - 4), "==\"}");
}

}  // namespace
