/*
 * Finds connected regions in an eye crop with breadth-first flood fills over a byte mask. DarkBlob
 * has to run first: it paints the chosen dark component kBlob in the mask, and Opening reads that
 * paint to look for white around it. Both use e.mask and e.queue as scratch, and each flood reuses
 * the queue from index 0. Stats gathers area, bounding box and coordinate sums as pixels leave the
 * queue, and Done turns the sums into a centroid.
 */
#include "components.h"

#include <algorithm>
#include <cstring>

namespace pfid {
namespace {

enum : uint8_t { kNone = 0, kDark = 1, kSeen = 2, kBlob = 3, kWhite = 4, kOpen = 5 };

struct Stats {
  Component c;
  double sx = 0, sy = 0;
  void Add(int x, int y) {
    // The first pixel sets the box; the defaults x0 = y0 = 0 would otherwise hold it at the crop's
    // corner.
    if (c.area == 0) {
      c.x0 = c.x1 = x;
      c.y0 = c.y1 = y;
    }
    ++c.area;
    c.x0 = std::min(c.x0, x);
    c.x1 = std::max(c.x1, x);
    c.y0 = std::min(c.y0, y);
    c.y1 = std::max(c.y1, y);
    sx += x;
    sy += y;
  }
  Component Done() {
    if (c.area) {
      c.cx = sx / c.area;
      c.cy = sy / c.area;
    }
    return c;
  }
};

// Flood from the seeds already in the queue [0, n) (marked `to`): every
// 8-neighbour marked `from` becomes `to`; each is counted into *st.
void Flood(EyeCrop& e, int n, uint8_t from, uint8_t to, Stats* st) {
  int head = 0;
  while (head < n) {
    int i = e.queue[head++];
    int x = i % e.width, y = i / e.width;
    st->Add(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
      int yy = y + dy;
      if (yy < 0 || yy >= e.height) continue;
      for (int dx = -1; dx <= 1; ++dx) {
        int xx = x + dx;
        if (xx < 0 || xx >= e.width) continue;
        int j = yy * e.width + xx;
        if (e.mask[j] == from) {
          // Repainting before queueing lets a pixel enter at most once, so a queue of width x
          // height entries is enough.
          e.mask[j] = to;
          e.queue[n++] = j;
        }
      }
    }
  }
}

}  // namespace

Component DarkBlob(EyeCrop& e, int dark_level) {
  const int n = e.width * e.height;
  for (int i = 0; i < n; ++i) e.mask[i] = e.pixels[i] <= dark_level ? kDark : kNone;
  Component best;
  int best_seed = -1;
  bool best_top = true;
  for (int i = 0; i < n; ++i) {
    if (e.mask[i] != kDark) continue;
    e.mask[i] = kSeen;
    e.queue[0] = i;
    Stats st;
    Flood(e, 1, kDark, kSeen, &st);
    Component c = st.Done();
    bool top = c.y0 == 0;
    // A component clear of the top row beats one that touches it whatever their areas; between two
    // of the same sort the larger wins, and a tie keeps the one scanned first.
    bool better = best_seed < 0 || (best_top && !top) || (top == best_top && c.area > best.area);
    if (better) {
      best = c;
      best_seed = i;
      best_top = top;
    }
  }
  if (best_seed < 0) return Component{};
  // Separate components are never neighbours, so a second flood from the winner's seed turns it
  // alone from kSeen to kBlob.
  e.mask[best_seed] = kBlob;
  e.queue[0] = best_seed;
  Stats st;
  Flood(e, 1, kSeen, kBlob, &st);
  return st.Done();
}

Component Opening(EyeCrop& e, const Component& blob, int white_level, int* area_white) {
  *area_white = 0;
  const int n = e.width * e.height;
  // Dark components that lost are still kSeen here; this pass reclassifies them by brightness and
  // leaves only kBlob untouched.
  for (int i = 0; i < n; ++i)
    if (e.mask[i] != kBlob) e.mask[i] = e.pixels[i] >= white_level ? kWhite : kNone;
  // Seeds: white pixels within 3 pixels of the blob.
  constexpr int kReach = 3;
  int seeds = 0;
  for (int y = std::max(0, blob.y0 - kReach); y <= std::min(e.height - 1, blob.y1 + kReach); ++y)
    for (int x = std::max(0, blob.x0 - kReach); x <= std::min(e.width - 1, blob.x1 + kReach); ++x) {
      int i = y * e.width + x;
      if (e.mask[i] != kWhite) continue;
      bool near = false;
      // The distance is a square one: with a blob pixel at x = 10, white at x = 13 still counts,
      // which bridges a grey rim two pixels wide.
      for (int dy = -kReach; dy <= kReach && !near; ++dy) {
        int yy = y + dy;
        if (yy < 0 || yy >= e.height) continue;
        for (int dx = -kReach; dx <= kReach; ++dx) {
          int xx = x + dx;
          if (xx >= 0 && xx < e.width && e.mask[yy * e.width + xx] == kBlob) {
            near = true;
            break;
          }
        }
      }
      if (near) {
        e.mask[i] = kOpen;
        e.queue[seeds++] = i;
      }
    }
  Stats white;
  // Without seeds the white count stays 0 and the union below is the blob alone.
  if (seeds) Flood(e, seeds, kWhite, kOpen, &white);
  *area_white = white.c.area;
  // The union of the blob and that white.
  Stats all;
  for (int i = 0; i < n; ++i)
    if (e.mask[i] == kBlob || e.mask[i] == kOpen) all.Add(i % e.width, i / e.width);
  return all.Done();
}

}  // namespace pfid
