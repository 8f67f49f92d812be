// Decodes what TigerVNC's Xvnc really sent for each encoding (captured by
// testing/rfbcapture/capture.py) and compares the frame buffer with the X screen's own pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/rfbkit/rfb_test_support.h"
#include "testing/support.h"
#include "testing/rfbkit/update_reader.h"

namespace {

LogWriter g_log(nullptr);

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestData(const std::string& name) {
  return testing_support::SourceDir() + "/viewer/core/tests/testdata/" + name;
}

struct Capture {
  int width = 0, height = 0;
  PixelFormat format;
  std::vector<uint8_t> client, server;
};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

PixelFormat FormatAt(const uint8_t* p) {
  return PixelFormat(p[0], p[1], Be16(p + 4), Be16(p + 6), Be16(p + 8), p[10], p[11], p[12], p[2] != 0);
}

Capture Load(const std::string& name) {
  std::vector<uint8_t> file = ReadFile(TestData(name + ".rfbcap"));
  const std::string magic = "RFBCAPTURE 1\n";
  Capture c;
  if (file.size() < magic.size() || std::string(file.begin(), file.begin() + magic.size()) != magic) {
    ADD_FAILURE() << name << ": not a capture";
    return c;
  }
  size_t pos = magic.size();
  std::vector<uint8_t> parts[3];
  for (auto& part : parts) {
    uint32_t n = Be32(&file[pos]);
    part.assign(file.begin() + pos + 4, file.begin() + pos + 4 + n);
    pos += 4 + n;
  }
  c.width = Be16(&parts[0][0]);
  c.height = Be16(&parts[0][2]);
  c.format = FormatAt(&parts[0][4]);
  c.client = parts[1];
  c.server = parts[2];
  if (!c.client.empty() && c.client[0] == 0) c.format = FormatAt(&c.client[4]);  // SetPixelFormat
  return c;
}

struct FixtureCase {
  const char* name;
  int updates;        // FramebufferUpdate messages expected
  int maxStepError;  // per colour component, in the format's steps (of 255 for full colour)
  double maxMeanError;
};

class CapturedUpdates : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(CapturedUpdates, DecodeToTheXScreensPixels) {
  const FixtureCase& fc = GetParam();
  Capture c = Load(fc.name);
  ASSERT_GT(c.width, 0);
  std::vector<uint8_t> screen = ReadFile(TestData("screen.rgb"));
  ASSERT_EQ(screen.size(), size_t(c.width) * c.height * 3);

  auto fb = rfbtest::MakeFrameBuffer(c.width, c.height, c.format);
  rfbtest::ByteGate in(c.server);
  rfbtest::UpdateReader reader(&g_log);
  int updates = 0;
  while (in.left() > 0) {
    reader.readUpdate(in.gate(), fb.get());
    ++updates;
  }
  EXPECT_EQ(updates, fc.updates);

  const PixelFormat& f = c.format;
  const int maxima[3] = {f.redMax, f.greenMax, f.blueMax};
  const int shifts[3] = {f.redShift, f.greenShift, f.blueShift};
  int worst = 0;
  double total = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      uint32_t pixel = rfbtest::PixelAt(fb.get(), x, y);
      for (int k = 0; k < 3; ++k) {
        // Compared in the format's own steps; the server rounds to the nearest one.
        int got = int((pixel >> shifts[k]) & uint32_t(maxima[k]));
        int want = screen[(size_t(y) * c.width + x) * 3 + k];
        int wantInFormat = (want * maxima[k] + 127) / 255;
        int error = std::abs(got - wantInFormat);
        worst = std::max(worst, error);
        total += error;
        if (error > fc.maxStepError) {
          ADD_FAILURE() << fc.name << ": pixel (" << x << ", " << y << ") component " << k << " is step " << got
                        << ", the screen has " << want;
          return;
        }
      }
    }
  }
  double mean = total / (double(c.width) * c.height * 3);
  EXPECT_LE(mean, fc.maxMeanError) << fc.name << ": worst " << worst;
  RecordProperty("worst_component_error", worst);
}

// Lossless encodings in full colour must match exactly. In the 8-bit format the server's rounding
// may land one step off the nearest (all 8-bit encodings must then agree, below); JPEG within 64
// of 255 per component and 4 on average.
INSTANTIATE_TEST_SUITE_P(
    Xvnc, CapturedUpdates,
    ::testing::Values(FixtureCase{"raw32", 2, 0, 0}, FixtureCase{"raw8", 2, 1, 0.2}, FixtureCase{"copyrect32", 2, 0, 0},
                      FixtureCase{"rre32", 2, 0, 0}, FixtureCase{"rre8", 2, 1, 0.2},
                      FixtureCase{"hextile32", 2, 0, 0}, FixtureCase{"hextile8", 2, 1, 0.2},
                      FixtureCase{"tight32", 2, 0, 0}, FixtureCase{"tight8", 2, 1, 0.2},
                      FixtureCase{"tightjpeg32", 2, 64, 4}, FixtureCase{"zrle32", 2, 0, 0},
                      FixtureCase{"zrle8", 2, 1, 0.2}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

std::unique_ptr<FrameBuffer> DecodeCapture(const std::string& name) {
  Capture c = Load(name);
  auto fb = rfbtest::MakeFrameBuffer(c.width, c.height, c.format);
  rfbtest::ByteGate in(c.server);
  rfbtest::UpdateReader reader(&g_log);
  while (in.left() > 0) reader.readUpdate(in.gate(), fb.get());
  return fb;
}

TEST(CapturedUpdates, EveryEightBitEncodingGivesTheSamePixelsAsRaw) {
  auto raw = DecodeCapture("raw8");
  for (const char* name : {"rre8", "hextile8", "tight8", "zrle8"}) {
    auto fb = DecodeCapture(name);
    Rect all = fb->getRect();
    EXPECT_TRUE(fb->compareRect(&all, raw.get(), 0, 0)) << name;
  }
}

TEST(CapturedUpdates, CopyRectCaptureReallyUsesCopyRect) {
  Capture c = Load("copyrect32");
  // Find a rectangle header with encoding 1 in the second update: the X copy must have come as a move.
  bool found = false;
  for (size_t i = 0; i + 12 <= c.server.size(); ++i) {
    if (Be32(&c.server[i + 8]) == 1 && Be16(&c.server[i + 4]) == 40 && Be16(&c.server[i + 6]) == 24) found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace
