/*
 * Runs the camdb command as a child process inside a temporary board root and checks its exit
 * status, both output streams and the files it leaves. Many cases build a database with make and
 * read it back with info, which prints the version and then the camera, warning and parking
 * counts. Status 1 answers bad or unreadable input files, and status 2 answers bad arguments. The
 * fixture points both the child and the library in this process at the same root, so a file made
 * by one can be loaded by the other.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "board/host_file.h"
#include "camwarn_test_util.h"

extern char** environ;

namespace {

using camwarn_test::BoardTest;

struct ToolRun {
  // Stays -1 if the fork fails or a signal ends the child, so such a run matches none of the
  // expected exit codes.
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) { return HostFileText(path); }

class CamdbTool : public BoardTest {
 protected:
  // Runs camdb in the board root's folder with BB_ROOT set to it.
  ToolRun Camdb(std::vector<std::string> args) {
    const std::string tool = std::string(BB_BIN_DIR) + "/camdb";
    // The argument vector is this call's own copy, so the program name can go in front. The
    // insertion must come before the pointers below are taken, since it moves the strings.
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"BB_ROOT=" + root_};
    // Drops an inherited BB_ROOT, so the child sees just the one set above; 8 is the length of
    // "BB_ROOT=".
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "BB_ROOT=", 8) != 0) env_text.push_back(*e);
    std::vector<char*> envp;
    // Pointers are taken once env_text is complete, because a later push_back could move the
    // strings and leave them dangling.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = root_ + "/.out", err = root_ + "/.err";
    pid_t pid = fork();
    // All strings and pointer arrays are ready before the fork, so the child only makes plain
    // system calls until it becomes camdb.
    if (pid == 0) {
      int o = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      int e = open(err.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      // The chdir lets relative names such as db.bin resolve in the board root. Status 126 marks a
      // failed setup and 127 a failed execve, both apart from the 0, 1 and 2 the tests expect.
      // _exit keeps the child from running the test program's exit handlers or flushing its copied
      // buffers.
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(root_.c_str()) != 0) _exit(126);
      execve(tool.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    ToolRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    // Both files are read into the result now, because the next run truncates and reuses them.
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
  void WriteText(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // camdb runs.
    std::ofstream(root_ + "/" + name) << text;
  }
};

TEST_F(CamdbTool, UniformCeilingRoundTrips) {
  ToolRun make = Camdb({"make", "--uniform", "65535", "--seed", "1", "-o", "db.bin"});
  ASSERT_EQ(make.status, 0) << make.err;
  ToolRun info = Camdb({"info", "db.bin"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "1 65535 0 0\n");
}

TEST_F(CamdbTool, SameSeedSameFile) {
  ASSERT_EQ(Camdb({"make", "--cluster", "500", "--seed", "9", "-o", "a.bin"}).status, 0);
  ASSERT_EQ(Camdb({"make", "--cluster", "500", "--seed", "9", "-o", "b.bin"}).status, 0);
  ASSERT_EQ(Camdb({"make", "--cluster", "500", "--seed", "10", "-o", "c.bin"}).status, 0);
  EXPECT_EQ(Slurp(root_ + "/a.bin"), Slurp(root_ + "/b.bin"));
  // Without a differing seed, a tool that ignored --seed would pass the comparison above.
  EXPECT_NE(Slurp(root_ + "/a.bin"), Slurp(root_ + "/c.bin"));
}

TEST_F(CamdbTool, OptionsReachTheFile) {
  ToolRun make = Camdb({"make", "--cluster", "10", "--warnings", "20", "--parking", "30", "--version",
                    "7", "-o", "/mnt/userdata/speedcam.bin"});
  ASSERT_EQ(make.status, 0) << make.err;
  // A board path lands in the board root.
  EXPECT_TRUE(std::filesystem::exists(root_ + "/mnt/userdata/speedcam.bin"));
  // The four numbers all differ, so two swapped fields would show.
  EXPECT_EQ(Camdb({"info", "/mnt/userdata/speedcam.bin"}).out, "7 10 20 30\n");
}

// The country code lands in the header bytes the library does not read; the
// file still loads.
TEST_F(CamdbTool, CountryCodeFillsTheHeader) {
  ASSERT_EQ(Camdb({"make", "--uniform", "5", "--country", "US", "-o", "db.bin"}).status, 0);
  const std::string file = Slurp(root_ + "/db.bin");
  // substr throws if it starts past the end, so a short file must stop the test here.
  ASSERT_GT(file.size(), 24u);
  // The explicit length keeps the two zero bytes; a plain C string would end after "US".
  EXPECT_EQ(file.substr(20, 4), std::string("US\0\0", 4));
  EXPECT_EQ(Camdb({"info", "db.bin"}).out, "1 5 0 0\n");
  ASSERT_EQ(Camdb({"make", "--uniform", "5", "-o", "plain.bin"}).status, 0);
  EXPECT_EQ(Slurp(root_ + "/plain.bin").substr(20, 4), std::string(4, '\0'));
  // A code is two capital letters: these are too long, in lower case, too short, and with a digit.
  for (const char* bad : {"usa", "us", "U", "U1"})
    EXPECT_EQ(Camdb({"make", "--uniform", "5", "--country", bad, "-o", "x.bin"}).status, 2) << bad;
}

TEST_F(CamdbTool, TooManyCamerasAreRefused) {
  ToolRun r = Camdb({"make", "--uniform", "100000"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("100000 cameras are refused: a database indexes at most 65535"),
            std::string::npos)
      << r.err;
  // 65536 is the first count over the limit, and its refusal must leave no output file behind.
  EXPECT_EQ(Camdb({"make", "--cluster", "65536", "-o", "x.bin"}).status, 2);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/x.bin"));
}

TEST_F(CamdbTool, CsvRecordsLoad) {
  WriteText("cams.csv",
            "# kind,value,P1,P2,P3\n"
            "camera, T, 60, 37.5, 127.0, 90, 37.5, 126.9992, 90, 37.5, 126.9984, 90\n"
            "\n"
            "camera,S,80,35.1,129.0,180,35.1006,129.0,180,35.1012,129.0,180  # trailing note\n"
            "warning,36.0,128.0,10\n"
            "parking,36.5,127.5,200\n");
  ToolRun make = Camdb({"make", "--csv", "cams.csv", "--version", "2", "-o", "db.bin"});
  ASSERT_EQ(make.status, 0) << make.err;
  EXPECT_EQ(Camdb({"info", "db.bin"}).out, "2 2 1 1\n");

  // The same file under its board path: camdb wrote db.bin in the root folder, which this process
  // sees as "/".
  ASSERT_EQ(sfDriv_init("/db.bin", nullptr), CAMWARN_LOADED);
  const CameraEntry c = sfdriv_db.cameras[0];  // the southern one
  EXPECT_EQ(+c.kind, 'S');
  EXPECT_EQ(+c.value, 80);
  // The unary plus makes a copy, since EXPECT_EQ takes references and a packed field cannot be
  // bound to one.
  EXPECT_EQ(+c.p[2].lat, 35.1012);
  EXPECT_EQ(+c.p[2].heading, 180);
}

TEST_F(CamdbTool, BadCsvNamesTheLine) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"camera,T,60,37.5,127.0,90", "12 fields"},
      {"camera,TT,60,37.5,127.0,90,37.5,127.0,90,37.5,127.0,90", "kind \"TT\""},
      {"camera,T,256,37.5,127.0,90,37.5,127.0,90,37.5,127.0,90", "value \"256\""},
      {"warning,-1.0,127.0,90", "latitude \"-1.0\""},
      {"warning,37.5,430,90", "longitude \"430\""},
      {"parking,37.5,127.0,360", "heading \"360\""},
      {"parking,37.5,127.0", "4 fields"},
      {"zone,37.5,127.0,1", "unknown record \"zone\""},
  };
  for (const Case& c : cases) {
    // A good record comes first, so the expected "bad.csv:2: " shows that lines count from 1 and
    // that the good one is accepted.
    WriteText("bad.csv", std::string("warning,36.0,128.0,10\n") + c.line + "\n");
    ToolRun r = Camdb({"make", "--csv", "bad.csv", "-o", "bad.bin"});
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_NE(r.err.find("bad.csv:2: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
  }
}

TEST_F(CamdbTool, InfoSaysWhyALoadFails) {
  ToolRun missing = Camdb({"info", "none.bin"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.bin cannot be read (code 255)"), std::string::npos)
      << missing.err;
  // A readable file with wrong content must be told apart from the missing one above, though both
  // exit with 1.
  WriteText("junk.bin", std::string(100, 'x'));
  ToolRun junk = Camdb({"info", "junk.bin"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.err.find("junk.bin is not a valid camera database"), std::string::npos)
      << junk.err;
}

TEST_F(CamdbTool, SampleDrivePassesTheCamera) {
  for (const char* name : {"cameras.csv", "drive.csv"})
    std::filesystem::copy_file(std::string(BB_SOURCE_DIR) + "/libcamwarn/samples/" + name,
                               root_ + "/" + name);
  ASSERT_EQ(Camdb({"make", "--csv", "cameras.csv", "-o", "db.bin"}).status, 0);
  ToolRun drive = Camdb({"drive", "db.bin", "drive.csv"});
  ASSERT_EQ(drive.status, 0) << drive.err;
  std::istringstream lines(drive.out);
  std::vector<std::tuple<unsigned, unsigned, unsigned>> alerts;
  unsigned code = 0, value = 0, distance = 0;
  while (lines >> code >> value >> distance) alerts.emplace_back(code, value, distance);
  ASSERT_EQ(alerts.size(), 29u) << drive.out;
  // 300 m before: nothing; then T 60 with the falling distance, passed, and
  // let go 220 m past.
  EXPECT_EQ(alerts[0], std::make_tuple(0u, 0u, 0u));
  EXPECT_EQ(alerts[1], std::make_tuple(1u, 60u, 280u));
  size_t i = 1;
  // i runs on through three phases: code 1 while approaching, code 7 after the pass, then code 0.
  // The asserts between them stop the test before it reads past the end.
  for (; i < alerts.size() && std::get<0>(alerts[i]) == 1; ++i) {
    // The first approach alert has no approach alert before it; alerts[0] holds distance 0, which
    // 280 could not be below.
    if (i > 1) {
      EXPECT_LT(std::get<2>(alerts[i]), std::get<2>(alerts[i - 1]));
    }
  }
  ASSERT_LT(i, alerts.size());
  EXPECT_EQ(alerts[i], std::make_tuple(7u, 0u, 20u));
  for (; i < alerts.size() && std::get<0>(alerts[i]) == 7; ++i) EXPECT_LE(std::get<2>(alerts[i]), 200u);
  ASSERT_LT(i, alerts.size());
  EXPECT_EQ(alerts[i], std::make_tuple(0u, 0u, 220u));
  // The 220 is reported once, on the alert that lets go; after that the distance is 0 too.
  for (++i; i < alerts.size(); ++i) EXPECT_EQ(alerts[i], std::make_tuple(0u, 0u, 0u));
}

TEST_F(CamdbTool, BadFixNamesTheLine) {
  ASSERT_EQ(Camdb({"make", "--uniform", "10", "-o", "db.bin"}).status, 0);
  WriteText("fixes.csv", "1,37.5,127.0,90,72\n1,37.5,127.0,90,300\n");
  ToolRun r = Camdb({"drive", "db.bin", "fixes.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("fixes.csv:2: speed \"300\""), std::string::npos) << r.err;
  // The first fix is valid, yet nothing is printed for it when a later line is bad.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Camdb({"drive", "none.bin", "fixes.csv"}).status, 1);
}

TEST_F(CamdbTool, UsageErrors) {
  // In turn: no command, an unknown one, no output, no source, two sources, a count that is not a
  // number, a heading out of range, and wrong numbers of file names.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"frob"}, {"make", "--uniform", "10"}, {"make", "-o", "x.bin"},
           {"make", "--uniform", "10", "--csv", "a.csv", "-o", "x.bin"},
           {"make", "--uniform", "ten", "-o", "x.bin"}, {"make", "--heading", "400"},
           {"info"}, {"info", "a", "b"}, {"drive", "db.bin"}}) {
    ToolRun r = Camdb(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
}

}  // namespace
