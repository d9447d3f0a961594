#include "bbmedia/synth_camera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board_file.h"

namespace bbmedia {
namespace {

struct Yuv {
  int y, u, v;
};
// 75% bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr uint8_t kCodeWhite = 235;
constexpr uint8_t kCodeBlack = 16;

uint8_t Clamp(int v) { return uint8_t(std::min(255, std::max(0, v))); }

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

std::string SceneFilePath(int channel) { return "/sim/camera" + std::to_string(channel) + ".scene"; }

Scene ReadScene(int channel) {
  std::string text;
  if (BoardReadLine(SceneFilePath(channel), &text, 64) <= 0) return Scene::kMoving;
  text = Trim(text);
  if (text == "static") return Scene::kStatic;
  if (text == "motion") return Scene::kMotion;
  if (text == "dark") return Scene::kDark;
  return Scene::kMoving;
}

int ReadCameraDownscale() {
  std::string text;
  if (BoardReadLine("/sim/camera.downscale", &text, 16) <= 0) return 1;
  int f = atoi(Trim(text).c_str());
  return std::min(8, std::max(1, f));
}

SynthCamera::SynthCamera(int channel, int width, int height)
    : channel_(channel), width_(width), height_(height), row_y_(size_t(width)), row_vu_(size_t(width)) {}

void SynthCamera::BuildRows(uint64_t n, Scene scene) {
  int shift = scene == Scene::kMoving ? int((n * 4) % uint64_t(width_)) : 0;
  int tint = channel_ * 6;
  for (int x = 0; x < width_; ++x) {
    int bar = ((x + shift) % width_) * 8 / width_;
    Yuv c = kBars[bar];
    int y = c.y, u = c.u + tint, v = c.v - tint;
    if (scene == Scene::kDark) {
      y = 16 + (y - 16) / 4;
      u = 128 + (u - 128) / 4;
      v = 128 + (v - 128) / 4;
    }
    row_y_[size_t(x)] = Clamp(y);
    if ((x & 1) == 0) {
      row_vu_[size_t(x)] = Clamp(v);
      row_vu_[size_t(x) + 1] = Clamp(u);
    }
  }
}

void SynthCamera::Render(uint64_t n, Scene scene, Nv21Frame* f) {
  if (f->width != width_ || f->height != height_) f->Resize(width_, height_);
  BuildRows(n, scene);
  uint8_t* y = f->y();
  uint8_t* vu = f->vu();
  for (int r = 0; r < height_; ++r) std::memcpy(y + size_t(r) * width_, row_y_.data(), size_t(width_));
  for (int r = 0; r < height_ / 2; ++r) std::memcpy(vu + size_t(r) * width_, row_vu_.data(), size_t(width_));

  if (scene == Scene::kMotion) {
    // A bright box, a third of the picture, 16 pixels further each frame.
    int bw = std::max(16, width_ / 3) & ~1, bh = std::max(16, height_ / 3) & ~1;
    int span = std::max(1, width_ - bw);
    int bx = int((n * 16) % uint64_t(span)) & ~1, by = (height_ / 4) & ~1;
    for (int r = by; r < std::min(height_, by + bh); ++r)
      std::memset(y + size_t(r) * width_ + bx, 235, size_t(std::min(bw, width_ - bx)));
    for (int r = by / 2; r < std::min(height_ / 2, (by + bh) / 2); ++r)
      for (int x = bx; x < std::min(width_, bx + bw); ++x) vu[size_t(r) * width_ + x] = 128;
  }

  // The block code, with neutral chroma.
  if (width_ < kCodeColumns * kCodeCell || height_ < kCodeRows * kCodeCell) return;
  int top = height_ - kCodeRows * kCodeCell;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    int cx = (bit % kCodeColumns) * kCodeCell, cy = top + (bit / kCodeColumns) * kCodeCell;
    uint8_t v = (n >> bit) & 1 ? kCodeWhite : kCodeBlack;
    for (int r = cy; r < cy + kCodeCell; ++r) std::memset(y + size_t(r) * width_ + cx, v, kCodeCell);
    for (int r = cy / 2; r < (cy + kCodeCell) / 2; ++r) std::memset(vu + size_t(r) * width_ + cx, 128, kCodeCell);
  }
}

int64_t ReadBlockCode(const uint8_t* y, int stride, int width, int height) {
  if (width < kCodeColumns * kCodeCell || height < kCodeRows * kCodeCell) return -1;
  int top = height - kCodeRows * kCodeCell;
  int64_t n = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    int cx = (bit % kCodeColumns) * kCodeCell + 4, cy = top + (bit / kCodeColumns) * kCodeCell + 4;
    int sum = 0;
    for (int r = cy; r < cy + 8; ++r)
      for (int x = cx; x < cx + 8; ++x) sum += y[size_t(r) * stride + x];
    int mean = sum / 64;
    if (mean > 160)
      n |= int64_t(1) << bit;
    else if (mean > 80)
      return -1;
  }
  return n;
}

}  // namespace bbmedia
