// The camera search through the grid against a scan of every record with
// the same camera test (and, when nanoflann is there, a kd-tree radius search
// in front of the same test), and the parking check's linear walk.
//
// Every query is a search from stage 0: the speed is 2 km/h, so no record is
// ever a candidate and nothing is followed, but each record looked at runs
// through the tests. "typical" gives the cameras random headings; "worst"
// gives every camera the vehicle's heading, so every record looked at
// reaches the distance tests.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#ifdef CAMWARN_WITH_KDTREE
#include <nanoflann.hpp>
#endif

#include "camdb_file.h"
#include "camwarn/camwarn.h"
#include "camwarn_internal.h"

namespace {

// The queries are made before the timed loop, which then cycles through them with n++ % kQueries.
constexpr int kQueries = 4096;
// In the worst case both the cameras and the queries take this heading, so the heading test turns
// no record away.
constexpr int kQueryHeading = 90;

struct DataSet {
  bool cluster;
  bool worst;
  uint32_t cameras;
  uint32_t parking = 0;
  // The name leaves out the parking count, so Use() adds it before comparing. Finalize() relies on
  // the same text following "grid/", "scan/" and "kdtree/" to find the runs that belong together.
  std::string Name() const {
    return std::string(cluster ? "clustered" : "uniform") + "/" + (worst ? "worst" : "typical") +
           "/" + std::to_string(cameras);
  }
};

std::string TempDir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "camwarn-bench-XXXXXX").string();
    // The X's are replaced in place, so d is the real folder name from here on.
    if (!mkdtemp(d.data())) abort();
    std::atexit([] { std::filesystem::remove_all(TempDir()); });
    return d;
  }();
  return dir;
}

camdb::Database Make(const DataSet& set) {
  camdb::GenerateOptions o;
  o.cameras = set.cameras;
  o.parking = set.parking;
  o.cluster = set.cluster;
  // A negative heading makes Generate() draw a random one for each record.
  o.heading = set.worst ? kQueryHeading : -1;
  // The fixed seed gives the same records in each run, so the figures of two runs can be compared.
  o.seed = 1;
  return camdb::Generate(o);
}

// Loads the data set into the library unless it is loaded already.
void Use(const DataSet& set) {
  // Outlives the single benchmark: the framework may call a benchmark function several times while
  // it looks for an iteration count, and grid, scan and kd-tree share a set. Only the last set is
  // remembered, so going back to an earlier one builds and loads it again.
  static std::string loaded;
  // Without the count, the two parking sets would both be called "uniform/typical/0" and the
  // second would run on the first one's data.
  const std::string name = set.Name() + "/" + std::to_string(set.parking);
  if (loaded == name) return;
  sfDriv_release();
  const std::string file = TempDir() + "/db.bin";
  std::string error;
  if (!camdb::WriteFile(file, camdb::Encode(Make(set)), &error)) abort();
  if (sfDriv_init(file.c_str(), nullptr) != CAMWARN_LOADED) abort();
  // Set only after a successful load, so the name always stands for what the library holds.
  loaded = name;
}

// Stage-0 queries over the area, or over the cluster's cell.
std::vector<CamQuery> Queries(const DataSet& set) {
  // A fixed seed, and another one than the cameras use, so the queries repeat from run to run
  // without following the cameras' own sequence of positions.
  camdb::Random rng(99);
  std::vector<CamQuery> out(kQueries);
  for (CamQuery& q : out) {
    q.valid = 1;
    q.lat = set.cluster ? rng.Uniform(37.5, 37.6) : rng.Uniform(33.0, 38.8);
    q.lon = set.cluster ? rng.Uniform(127.0, 127.1) : rng.Uniform(125.2, 131.0);
    q.heading = static_cast<uint16_t>(set.worst ? kQueryHeading : rng.Below(360));
    // The low speed keeps each query independent of the one before: no candidate is found, so no
    // camera is followed into the next call.
    q.speed = 2;
  }
  return out;
}

camwarn::Fix FixOf(const CamQuery& q) { return camwarn::Fix{q.lat, q.lon, q.heading, q.speed}; }

// The reference: every record through the same camera test.
int ScanAll(const CameraEntry* table, uint32_t count, const camwarn::Fix& fix,
            camwarn::Candidate* first) {
  // Counts on past kMaxCandidates while the array takes only the first ones, so the result may be
  // larger than the number of entries filled in.
  int found = 0;
  for (uint32_t i = 0; i < count; ++i) {
    camwarn::Candidate c;
    if (!camwarn::TestCamera(table[i], i, fix, &c)) continue;
    if (found < camwarn::kMaxCandidates) first[found] = c;
    ++found;
  }
  return found;
}

// Records the grid hands to the test per query, on average.
double RecordsPerQuery(const std::vector<CamQuery>& queries) {
  // Walks the grid a second time, outside the timed loop, and counts the records instead of
  // testing them. The average goes over all the queries, however many of them the timed loop
  // reached.
  uint64_t records = 0;
  for (const CamQuery& q : queries)
    camwarn::ForEachNear(camwarn::g_camera_grid, sfdriv_db.n_cameras, q.lat, q.lon,
                         [&](uint32_t) { ++records; });
  return static_cast<double>(records) / queries.size();
}

void Grid(benchmark::State& state, DataSet set) {
  Use(set);
  const std::vector<CamQuery> queries = Queries(set);
  size_t n = 0;
  CamAlert alert;
  for (auto _ : state) {
    // Goes through the public call, so the grid figure carries the cost of the whole check, while
    // the scan times only the camera tests.
    sfDriv_speedcam_check(&queries[n++ % kQueries], &alert);
    benchmark::DoNotOptimize(alert);
  }
  state.SetItemsProcessed(state.iterations());
  // Computed after the loop has ended, so the counting does not enter the rate.
  state.counters["records"] = RecordsPerQuery(queries);
}

void Scan(benchmark::State& state, DataSet set) {
  Use(set);
  const std::vector<CamQuery> queries = Queries(set);
  size_t n = 0;
  camwarn::Candidate first[camwarn::kMaxCandidates];
  for (auto _ : state) {
    // The count is handed to DoNotOptimize so that the compiler cannot drop a scan whose result
    // nobody reads.
    benchmark::DoNotOptimize(
        ScanAll(sfdriv_db.cameras, sfdriv_db.n_cameras, FixOf(queries[n++ % kQueries]), first));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["records"] = sfdriv_db.n_cameras;
}

// Beyond the format's ceiling: a table held in memory only.
void ScanInMemory(benchmark::State& state, DataSet set) {
  // Does not call Use(): the set goes past the 16-bit indices of a database file, so the table is
  // filled here directly from the generated records.
  const camdb::Database db = Make(set);
  std::vector<CameraEntry> table(db.cameras.size());
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].kind = db.cameras[i].kind;
    table[i].value = db.cameras[i].value;
    for (int k = 0; k < 3; ++k) {
      // The generator's positions are whole steps of 1e-7 degree, while the camera test takes
      // degrees: 375000000 becomes 37.5.
      table[i].p[k].lat = db.cameras[i].p[k].lat / 10000000.0;
      table[i].p[k].lon = db.cameras[i].p[k].lon / 10000000.0;
      table[i].p[k].heading = db.cameras[i].p[k].heading;
    }
  }
  const std::vector<CamQuery> queries = Queries(set);
  size_t n = 0;
  camwarn::Candidate first[camwarn::kMaxCandidates];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScanAll(table.data(), static_cast<uint32_t>(table.size()),
                                     FixOf(queries[n++ % kQueries]), first));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["records"] = static_cast<double>(table.size());
}

#ifdef CAMWARN_WITH_KDTREE
// P1 of every camera on the unit sphere; a radius search of 400 m (more than
// any P1 of a candidate can be away: 150 m reach plus 140 m to P3) picks the
// records for the same test.
struct SpherePoints {
  // The tree reads the points through the methods below and keeps no copy of them, so this object
  // must outlive the tree and stay unchanged once the index is built.
  std::vector<std::array<double, 3>> pts;
  size_t kdtree_get_point_count() const { return pts.size(); }
  double kdtree_get_pt(size_t i, size_t dim) const { return pts[i][dim]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    // False tells nanoflann to work out the bounding box from the points itself.
    return false;
  }
};
using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, SpherePoints>,
                                                   SpherePoints, 3>;

// Turns a position into a unit vector, so that the tree can compare straight-line distances and
// needs no special case for the shrinking of longitude degrees away from the equator.
std::array<double, 3> OnSphere(double lat, double lon) {
  const double a = lat * camwarn::kDegToRad, b = lon * camwarn::kDegToRad;
  return {std::cos(a) * std::cos(b), std::cos(a) * std::sin(b), std::sin(a)};
}

void KdTreeSearch(benchmark::State& state, DataSet set) {
  Use(set);
  SpherePoints cloud;
  for (uint32_t i = 0; i < sfdriv_db.n_cameras; ++i)
    cloud.pts.push_back(OnSphere(sfdriv_db.cameras[i].p[0].lat, sfdriv_db.cameras[i].p[0].lon));
  // Leaves hold up to 16 points. Filling the cloud and building the index happen before the loop
  // and are not part of the rate.
  KdTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
  tree.buildIndex();
  // 400 m is about 6.28e-5 on a sphere of radius 1. The straight line between two points is never
  // longer than the arc, so using the arc length as the radius loses no point within 400 m.
  const double radius = 400.0 / camwarn::kEarthRadius;
  const std::vector<CamQuery> queries = Queries(set);
  std::vector<std::pair<uint32_t, double>> hits;
  // An eps of 0 asks for an exact search, and false leaves the hits unsorted, as their order does
  // not matter for the count.
  nanoflann::SearchParams params(32, 0, false);
  size_t n = 0;
  uint64_t looked_at = 0;
  for (auto _ : state) {
    const CamQuery& q = queries[n++ % kQueries];
    const std::array<double, 3> at = OnSphere(q.lat, q.lon);
    hits.clear();
    // The L2 adaptor works with squared distances, so the radius is passed squared too.
    tree.radiusSearch(at.data(), radius * radius, hits, params);
    looked_at += hits.size();
    const camwarn::Fix fix = FixOf(q);
    int found = 0;
    for (const auto& hit : hits) {
      // The point index equals the camera's index in the table, because the cloud was filled in
      // table order.
      camwarn::Candidate c;
      found += camwarn::TestCamera(sfdriv_db.cameras[hit.first], hit.first, fix, &c);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
  // The lower bound of 1 avoids a division by zero if no iteration ran.
  state.counters["records"] = static_cast<double>(looked_at) / std::max<int64_t>(1, state.iterations());
}
#endif

void Parking(benchmark::State& state, DataSet set) {
  Use(set);
  std::vector<CamQuery> queries = Queries(set);
  size_t n = 0;
  CamAlert alert;
  for (auto _ : state) {
    sfDriv_parking_check(&queries[n++ % kQueries], &alert);
    benchmark::DoNotOptimize(alert);
  }
  state.SetItemsProcessed(state.iterations());
  // The parking check walks its points linearly, so the number looked at is the size of the table.
  state.counters["records"] = sfdriv_db.n_parking;
}

// Prints the runs as usual and then grid against the references, per data
// set.
class Summary : public benchmark::ConsoleReporter {
 public:
  // Colour codes are used only on a terminal, so output sent to a file or a pipe stays plain text.
  Summary() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions the median stands for the runs.
      if (r.error_occurred) continue;
      // The mean, the standard deviation and other aggregates would otherwise overwrite the median
      // under the same run name.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string name = r.run_name.str();
      // Once a name has its median, single runs no longer replace it. Without repetitions there is
      // no median, and the value of the run itself stays.
      if (r.run_type == Run::RT_Iteration && medians_.count(name)) continue;
      if (r.run_type == Run::RT_Aggregate) medians_.insert(name);
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate_[name] = it->second.value;
      auto rec = r.counters.find("records");
      if (rec != r.counters.end()) records_[name] = rec->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    FILE* out = stdout;
    fprintf(out, "\nqueries/s (stage-0 searches at 2 km/h)\n");
    fprintf(out, "%-26s %12s %12s %12s %10s %10s %9s\n", "data", "grid", "scan", "kd-tree",
            "grid/scan", "grid/kd", "records");
    for (const auto& [name, grid] : rate_) {
      // The grid runs lead the table: a set whose grid run was filtered out or failed gets no row,
      // even if its scan ran.
      if (name.rfind("grid/", 0) != 0) continue;
      // Drops the five characters of "grid/": "grid/uniform/worst/1000" becomes
      // "uniform/worst/1000", the part shared with the scan and kd-tree names.
      const std::string set = name.substr(5);
      const double scan = Rate("scan/" + set), kd = Rate("kdtree/" + set);
      // The dashes stay when there is no kd-tree rate, either because nanoflann was not built in
      // or because that run was left out.
      char kd_rate[32] = "-", kd_ratio[32] = "-";
      if (kd > 0) {
        snprintf(kd_rate, sizeof kd_rate, "%.0f", kd);
        snprintf(kd_ratio, sizeof kd_ratio, "%.2fx", grid / kd);
      }
      fprintf(out, "%-26s %12.0f %12.0f %12s %9.1fx %10s %9.1f\n", set.c_str(), grid, scan, kd_rate,
              scan > 0 ? grid / scan : 0.0, kd_ratio, records_[name]);
    }
    // These runs have no grid counterpart and so get a line of their own under the table.
    for (const auto& [name, rate] : rate_) {
      if (name.rfind("scan-in-memory/", 0) == 0 || name.rfind("parking/", 0) == 0)
        fprintf(out, "%-41s %12.0f calls/s\n", name.c_str(), rate);
    }
    // The 3,364 cells are 58 x 58: the uniform area runs from 33.0 to 38.8 and from 125.2 to
    // 131.0, which is 5.8 degrees each way in cells of 0.1. With 65,535 cameras, 65,535 x 9 /
    // 3,364 gives about 175.
    fprintf(out,
            "\nLimits: one query per GPS fix (1-10 a second) needs far less than either approach"
            " gives on x86;\nthe grid matters for the CPU share on the ARMv7 board. A query reads"
            " 9 cells of 0.1 degree\n(about 11 x 9 km): N x 9 / 3,364 records when uniform (about"
            " 175 at 65,535 against 65,535\nfor the scan), all of them when clustered. The"
            " per-record cost is bounded by the acos of the\nlaw of cosines. 65,535 is the"
            " format's ceiling (16-bit indices); the in-memory scan shows 100,000.\n");
  }

 private:
  // Returns 0 for a name without a result, which Finalize() takes as "not run"; find() is used
  // because operator[] would add an entry.
  double Rate(const std::string& name) const {
    auto it = rate_.find(name);
    return it == rate_.end() ? 0 : it->second;
  }
  std::map<std::string, double> rate_;
  std::map<std::string, double> records_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (bool cluster : {false, true}) {
    for (bool worst : {false, true}) {
      for (uint32_t n : {1000u, 10000u, 65535u}) {
        // The benchmarks of one set are registered next to each other, so in the default order
        // Use() loads each set once for all of them.
        DataSet set{cluster, worst, n};
        benchmark::RegisterBenchmark(("grid/" + set.Name()).c_str(), Grid, set);
        benchmark::RegisterBenchmark(("scan/" + set.Name()).c_str(), Scan, set);
#ifdef CAMWARN_WITH_KDTREE
        benchmark::RegisterBenchmark(("kdtree/" + set.Name()).c_str(), KdTreeSearch, set);
#endif
      }
    }
  }
  for (bool worst : {false, true}) {
    DataSet set{false, worst, 100000};
    benchmark::RegisterBenchmark(("scan-in-memory/" + set.Name()).c_str(), ScanInMemory, set);
  }
  for (uint32_t n : {1000u, 10000u}) {
    // No cameras, only n parking points.
    DataSet set{false, false, 0, n};
    benchmark::RegisterBenchmark(("parking/" + std::to_string(n)).c_str(), Parking, set);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  // Frees the set that the last Use() left loaded.
  sfDriv_release();
  return 0;
}
