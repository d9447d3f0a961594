// The face renderer: layers painted into a float canvas (cabin, body, head,
// hair, features, eyes), then blurred, given sensor noise and quantised.
//
// Proportions follow a real head, in units of the head width: eyes 0.41
// apart just above the head's middle, iris radius 0.042, brows 0.10 above
// the eyes, nose tip 0.27 and mouth 0.46 below them. What a face detector
// keys on is kept: a dark eye band over lighter cheeks and a lighter nose
// bridge between the eyes.
#include "facegen/face_render.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace facegen {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Coverage of a pixel by a shape whose signed distance (pixels, < 0 inside)
// is d: a one-pixel ramp.
double Cover(double d) { return Clamp01(0.5 - d); }
double Gauss(double x, double sigma) { return std::exp(-0.5 * (x / sigma) * (x / sigma)); }

// Lattice value noise in [0, 1), smooth between the lattice points.
class ValueNoise {
 public:
  explicit ValueNoise(uint32_t seed) : seed_(seed) {}
  double At(double x, double y) const {
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
  }

 private:
  double Hash(int x, int y) const {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed_ * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffff) / double(0x1000000);
  }
  uint32_t seed_;
};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), p_(size_t(w) * h, 0.f) {}
  int w() const { return w_; }
  int h() const { return h_; }
  float& At(int x, int y) { return p_[size_t(y) * w_ + x]; }
  std::vector<float>& pixels() { return p_; }

  // Calls f(x, y, &pixel) for the pixels of the box (clipped).
  template <typename F>
  void ForBox(double x0, double y0, double x1, double y1, F f) {
    int ax = std::max(0, int(std::floor(x0))), ay = std::max(0, int(std::floor(y0)));
    int bx = std::min(w_ - 1, int(std::ceil(x1))), by = std::min(h_ - 1, int(std::ceil(y1)));
    for (int y = ay; y <= by; ++y)
      for (int x = ax; x <= bx; ++x) f(x + 0.5, y + 0.5, &At(x, y));
  }

 private:
  int w_, h_;
  std::vector<float> p_;
};

void Blend(float* p, double value, double cover) { *p = float(*p * (1 - cover) + value * cover); }

// Signed distance (pixels, approximate) of an ellipse.
double EllipseDist(double dx, double dy, double a, double b) {
  double r = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
  return (r - 1) * std::min(a, b);
}

struct Head {
  double x, y, fw;  // centre and width
  double a, b;      // half width, half height
  double Eu(double u) const { return u * fw; }
};

Head HeadAt(const Scene& s, double t) {
  double fw = s.face_width > 0 ? s.face_width : 0.42 * s.height;
  Head h{s.width * 0.5, s.height * 0.47, fw, 0, 0};
  if (s.motion) {
    h.x += 0.02 * fw * std::sin(2 * kPi * t / 3.3);
    h.y += 0.012 * fw * std::sin(2 * kPi * t / 2.1 + 1);
    h.fw *= 1 + 0.015 * std::sin(2 * kPi * t / 5.1 + 2);
  }
  h.a = h.fw * 0.5;
  h.b = h.fw * 0.66;
  return h;
}

constexpr double kEyeDx = 0.205, kEyeDy = -0.03;  // eye centres from the head centre
constexpr double kIris = 0.042;                   // iris radius
constexpr double kEyeHalfWidth = 0.105;           // half the eye opening's width

// The cabin: headliner, side window and pillar, door, seat and headrest,
// textured.
void PaintCabin(Canvas& c, const Scene& s, const Head& h) {
  ValueNoise n1(s.seed * 7 + 1), n2(s.seed * 7 + 2), n3(s.seed * 7 + 3);
  double W = c.w(), H = c.h();
  c.ForBox(0, 0, W, H, [&](double x, double y, float* p) {
    double v = 92 + 22 * (1 - y / H);
    if (y < 0.09 * H) v = 128 - 10 * (y / (0.09 * H));                              // headliner
    double win = Cover(0.70 * W - x) * Cover(y - 0.12 * H) * Cover(0.58 * H - y);    // side window
    v = v * (1 - win) + (165 + 25 * (1 - y / H)) * win;
    double pillar = Cover(std::fabs(x - 0.66 * W) - 0.03 * W);
    v = v * (1 - pillar) + 52 * pillar;
    double door = Cover(x - 0.12 * W) * Cover(0.62 * H - y);                        // left door panel
    v = v * (1 - door * 0.4) + 70 * door * 0.4;
    v += 16 * (n1.At(x / 64, y / 64) - 0.5) + 8 * (n2.At(x / 16, y / 16) - 0.5) + 4 * (n3.At(x / 4, y / 4) - 0.5);
    *p = float(v);
  });
  // Seat back and headrest behind the driver, fabric-textured.
  ValueNoise fab(s.seed * 7 + 4);
  auto fabric = [&](double x, double y) { return 6 * (fab.At(x / 3, y / 3) - 0.5); };
  double seat_top = h.y + 0.45 * h.fw;
  c.ForBox(h.x - 1.0 * h.fw, seat_top - 4, h.x + 1.0 * h.fw, H, [&](double x, double y, float* p) {
    double d = std::max(std::fabs(x - h.x) - 0.95 * h.fw, seat_top - y);
    Blend(p, 62 + fabric(x, y), Cover(d));
  });
  double rest_w = 0.48 * h.fw, rest_h = 0.36 * h.fw, rest_y = h.y - 0.18 * h.fw;
  c.ForBox(h.x - rest_w - 4, rest_y - rest_h - 4, h.x + rest_w + 4, rest_y + rest_h + 4,
           [&](double x, double y, float* p) {
             double r = 0.12 * h.fw;
             double qx = std::max(std::fabs(x - h.x) - (rest_w - r), 0.0);
             double qy = std::max(std::fabs(y - rest_y) - (rest_h - r), 0.0);
             double d = std::sqrt(qx * qx + qy * qy) - r;
             Blend(p, 74 + fabric(x, y) - 10 * (y - rest_y) / rest_h, Cover(d));
           });
}

// Shoulders in a dark shirt, and the neck in the head's shadow.
void PaintBody(Canvas& c, const Head& h) {
  double sy = h.y + 1.05 * h.fw;
  c.ForBox(h.x - 1.3 * h.fw, sy - 0.45 * h.fw, h.x + 1.3 * h.fw, c.h(), [&](double x, double y, float* p) {
    Blend(p, 70 - 12 * (y - sy) / h.fw, Cover(EllipseDist(x - h.x, y - (sy + 0.5 * h.fw), 1.15 * h.fw, 0.9 * h.fw)));
  });
  double nw = 0.24 * h.fw;
  c.ForBox(h.x - nw - 2, h.y + 0.3 * h.fw, h.x + nw + 2, sy + 0.2 * h.fw, [&](double x, double y, float* p) {
    double shade = 0.55 + 0.2 * (y - (h.y + 0.5 * h.fw)) / h.fw;
    Blend(p, 178 * shade * (1 - 0.25 * std::pow((x - h.x) / nw, 2)), Cover(std::fabs(x - h.x) - nw));
  });
}

// Light from the front, a little from above and from the window side.
double Lit(const Head& h, double x, double y) {
  double px = (x - h.x) / h.a, py = (y - h.y) / h.b;
  double r2 = px * px + py * py;
  double nz = std::sqrt(std::max(0.0, 1 - r2));
  const double lx = 0.28, ly = -0.38, lz = 0.88;
  double d = std::max(0.0, px * lx + py * ly + nz * lz);
  return 0.32 + 0.68 * d;
}

void PaintHead(Canvas& c, const Head& h) {
  // Ears, behind the head's outline.
  for (int side = -1; side <= 1; side += 2) {
    double ex = h.x + side * 0.49 * h.fw, ey = h.y + 0.02 * h.fw;
    c.ForBox(ex - 0.08 * h.fw, ey - 0.15 * h.fw, ex + 0.08 * h.fw, ey + 0.15 * h.fw, [&](double x, double y, float* p) {
      Blend(p, 125, Cover(EllipseDist(x - ex, y - ey, 0.065 * h.fw, 0.13 * h.fw)));
    });
  }
  c.ForBox(h.x - h.a - 2, h.y - h.b - 2, h.x + h.a + 2, h.y + h.b + 2, [&](double x, double y, float* p) {
    Blend(p, 182 * Lit(h, x, y), Cover(EllipseDist(x - h.x, y - h.y, h.a, h.b)));
  });
}

void PaintHair(Canvas& c, const Scene& s, const Head& h) {
  ValueNoise strands(s.seed * 7 + 5);
  double ha = h.a * 1.07, hb = h.b * 1.05, hy = h.y - 0.03 * h.fw;
  c.ForBox(h.x - ha - 2, hy - hb - 2, h.x + ha + 2, h.y + 0.2 * h.fw, [&](double x, double y, float* p) {
    double dx = (x - h.x) / h.a;
    double line = h.y - 0.40 * h.fw + 0.24 * h.fw * std::pow(std::min(1.0, std::fabs(dx)), 4);  // hairline, lower at the temples
    double in_shape = Cover(EllipseDist(x - h.x, y - hy, ha, hb));
    double above = Cover((y - line) / 1.5);
    double cover = in_shape * above;
    if (cover <= 0) return;
    double v = 40 + 14 * (strands.At(x / 1.5, y / 14) - 0.5) + 10 * Clamp01(1 - (y - (hy - hb)) / (0.3 * h.fw));
    Blend(p, v, cover);
  });
}

// Multiplies the picture by (1 - depth * g) where g is a 2-D Gaussian.
void Shade(Canvas& c, double cx, double cy, double sx, double sy, double depth) {
  c.ForBox(cx - 3 * sx, cy - 3 * sy, cx + 3 * sx, cy + 3 * sy, [&](double x, double y, float* p) {
    *p = float(*p * (1 - depth * Gauss(x - cx, sx) * Gauss(y - cy, sy)));
  });
}

void PaintFeatures(Canvas& c, const Head& h) {
  double f = h.fw;
  double ey = h.y + kEyeDy * f;
  for (int side = -1; side <= 1; side += 2) {
    double ex = h.x + side * kEyeDx * f;
    Shade(c, ex, ey - 0.01 * f, 0.075 * f, 0.046 * f, 0.44);  // eye socket
    // Brow: an arc, thicker towards the nose.
    double bw = 0.115 * f;
    c.ForBox(ex - bw - 2, ey - 0.18 * f, ex + bw + 2, ey - 0.06 * f, [&](double x, double y, float* p) {
      double u = (x - ex) / bw;  // -1..1
      if (std::fabs(u) > 1.1) return;
      double inner = side < 0 ? u : -u;  // 1 at the nose side
      double centre = ey - 0.105 * f - 0.018 * f * (1 - u * u);
      double half = (0.013 + 0.006 * (inner + 1) * 0.5) * f;
      double d = std::max(std::fabs(y - centre) - half, (std::fabs(u) - 1) * bw);
      Blend(p, *p * 0.32, Cover(d / 1.3));
    });
  }
  // Nose: the bridge and tip lighter, the sides and under it darker.
  c.ForBox(h.x - 0.05 * f, ey - 0.06 * f, h.x + 0.05 * f, ey + 0.30 * f, [&](double x, double y, float* p) {
    double along = Clamp01((y - (ey - 0.06 * f)) / (0.04 * f)) * Clamp01((ey + 0.29 * f - y) / (0.03 * f));
    *p = float(std::min(255.0, *p * (1 + 0.17 * along * Gauss(x - h.x, 0.021 * f))));
  });
  for (int side = -1; side <= 1; side += 2) {
    Shade(c, h.x + side * 0.062 * f, ey + 0.20 * f, 0.018 * f, 0.06 * f, 0.16);
    double nx = h.x + side * 0.036 * f, ny = ey + 0.305 * f;
    c.ForBox(nx - 0.03 * f, ny - 0.02 * f, nx + 0.03 * f, ny + 0.02 * f, [&](double x, double y, float* p) {
      Blend(p, *p * 0.35, Cover(EllipseDist(x - nx, y - ny, 0.021 * f, 0.011 * f)));
    });
  }
  Shade(c, h.x, ey + 0.27 * f, 0.03 * f, 0.025 * f, -0.10);  // tip highlight
  Shade(c, h.x, ey + 0.335 * f, 0.05 * f, 0.012 * f, 0.22);  // under the nose
  // Mouth: lips and the line between them.
  double my = ey + 0.46 * f;
  c.ForBox(h.x - 0.16 * f, my - 0.05 * f, h.x + 0.16 * f, my + 0.05 * f, [&](double x, double y, float* p) {
    Blend(p, *p * 0.76, Cover(EllipseDist(x - h.x, y - my, 0.135 * f, 0.034 * f)));
    double u = (x - h.x) / (0.13 * f);
    if (std::fabs(u) < 1) Blend(p, *p * 0.40, Cover((std::fabs(y - my + 0.006 * f * u * u) - 0.005 * f) / 1.2));
  });
  Shade(c, h.x, my + 0.09 * f, 0.07 * f, 0.02 * f, 0.10);  // under the lower lip
}

void PaintEye(Canvas& c, const Head& h, int side, const Pose& pose) {
  double f = h.fw;
  double ex = h.x + side * kEyeDx * f, ey = h.y + kEyeDy * f;
  double W = kEyeHalfWidth * f, r = kIris * f, H = 0.9 * r;
  auto lid = [&](double u) { return H * std::max(0.0, 1 - (u / W) * (u / W)); };
  if (pose.closed) {
    c.ForBox(ex - W - 2, ey - H - 2, ex + W + 2, ey + H + 2, [&](double x, double y, float* p) {
      double u = x - ex, v = y - ey;
      double in = Cover(std::max(std::fabs(u) - W, std::fabs(v) - lid(u)));
      *p = float(*p * (1 + 0.08 * in));                            // the lid's bulge
      double line = 0.2 * lid(u);                                   // where the lids meet
      double half = 0.006 * f * std::max(0.3, 1 - std::pow(u / W, 4));
      double d = std::max(std::fabs(v - line) - half, std::fabs(u) - 0.96 * W);
      Blend(p, 30, Cover(d / 1.2));                                 // lash line
    });
    return;
  }
  const double rb = 2 * r;  // eyeball radius
  double ix = -rb * std::sin(pose.yaw * kPi / 180), iy = rb * std::sin(pose.pitch * kPi / 180);
  ix = std::clamp(ix, -(W - 0.6 * r), W - 0.6 * r);
  // The lid on the side of a look up or down draws back by half the iris's move.
  double up = 1 + std::max(0.0, -iy) * 0.5 / H, down = 1 + std::max(0.0, iy) * 0.5 / H;
  c.ForBox(ex - W - 2, ey - H * up - 3, ex + W + 2, ey + H * down + 2, [&](double x, double y, float* p) {
    double u = x - ex, v = y - ey;
    double open = Cover(std::max(std::fabs(u) - W, v < 0 ? -v - lid(u) * up : v - lid(u) * down));
    if (open > 0) {
      double white = 196 * (1 - 0.28 * (u / W) * (u / W));
      double du = u - ix, dv = v - iy, rho = std::sqrt(du * du + dv * dv);
      double iris = (rho > 0.85 * r ? 36 : 48 + 4 * std::cos(std::atan2(dv, du) * 9));
      double val = white * (1 - Cover(rho - r)) + iris * Cover(rho - r);
      val = val * (1 - Cover(rho - 0.42 * r)) + 14 * Cover(rho - 0.42 * r);   // pupil
      double gx = du + 0.30 * r, gy = dv + 0.35 * r;                          // catch light
      val = val * (1 - Cover(std::sqrt(gx * gx + gy * gy) - 0.14 * r)) + 235 * Cover(std::sqrt(gx * gx + gy * gy) - 0.14 * r);
      Blend(p, val, open);
    }
    if (std::fabs(u) < W) Blend(p, 82, Cover((std::fabs(v + lid(u) * up + 0.6) - 0.7) / 1.0));  // upper lid's edge
  });
}

void BlurNoiseQuantise(Canvas& c, uint32_t seed, uint32_t frame, uint8_t* out) {
  const double sigma = 1.0;
  const int k = 3;
  double wts[2 * k + 1], sum = 0;
  for (int i = -k; i <= k; ++i) sum += wts[i + k] = Gauss(i, sigma);
  for (double& w : wts) w /= sum;
  int W = c.w(), H = c.h();
  std::vector<float> tmp(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double a = 0;
      for (int i = -k; i <= k; ++i) a += wts[i + k] * c.At(std::clamp(x + i, 0, W - 1), y);
      tmp[size_t(y) * W + x] = float(a);
    }
  std::mt19937 rng(seed * 2654435761u ^ (frame + 1) * 40503u);
  std::normal_distribution<float> noise(0.f, 2.8f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double a = 0;
      for (int i = -k; i <= k; ++i) a += wts[i + k] * tmp[size_t(std::clamp(y + i, 0, H - 1)) * W + x];
      out[size_t(y) * W + x] = uint8_t(std::clamp(std::lround(a + noise(rng)), 0L, 255L));
    }
}

}  // namespace

Layout LayoutAt(const Scene& scene, double t) {
  Head h = HeadAt(scene, t);
  Layout l{};
  l.head_x = h.x;
  l.head_y = h.y;
  l.face_width = h.fw;
  for (int i = 0; i < 2; ++i) {
    l.eye_x[i] = h.x + (i == 0 ? -1 : 1) * kEyeDx * h.fw;
    l.eye_y[i] = h.y + kEyeDy * h.fw;
  }
  l.iris_radius = kIris * h.fw;
  return l;
}

void Render(const Scene& scene, const Pose& pose, double t, uint32_t frame, uint8_t* out) {
  Canvas c(scene.width, scene.height);
  Head h = HeadAt(scene, t);
  PaintCabin(c, scene, h);
  if (pose.face) {
    PaintBody(c, h);
    PaintHead(c, h);
    PaintFeatures(c, h);
    PaintHair(c, scene, h);
    PaintEye(c, h, -1, pose);
    PaintEye(c, h, 1, pose);
  }
  BlurNoiseQuantise(c, scene.seed, frame, out);
}

}  // namespace facegen
