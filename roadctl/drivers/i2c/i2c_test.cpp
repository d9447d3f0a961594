// CI2C on the simulated bus 2 (the clock chip answers at 0x30-0x32): the
// messages each call makes, failures and their lines, the debug dumps.
#include "drivers/i2c/i2c.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/i2c/i2c_test_board.h"
#include "sim/temp_root.h"

namespace {

using ctltest::StdoutCapture;

constexpr char kBus[] = "/dev/i2c-2";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The debug level is removed after each test, so it cannot change the output of the next one.
class I2cTest : public drvtest::I2cBoardTest {
 protected:
  ~I2cTest() override { unsetenv("BB_DEBUG_I2C"); }
};

// Each call is one transfer; the simulator records its messages. Transfers
// that end in a read are counted, the others are events.
TEST_F(I2cTest, EachCallIsOneTransferOfItsMessages) {
  // Wrapping the call in a function lets four different signatures share one table; event tells
  // where the simulator is expected to record the transfer.
  struct Case {
    const char* name;
    unsigned address;
    std::function<int(CI2C&)> call;
    const char* messages;
    bool event;
  };
  // The calls capture these buffers by reference, so they are declared outside the loop.
  unsigned char byte = 0, seven[7] = {};
  unsigned char data[2] = {0x01, 0x02};
  const Case cases[] = {
      {"Read", 0x31, [&](CI2C& c) { return c.Read(0x00, &byte, 1); }, "w0x31[00] r0x31(1)", false},
      {"Read2", 0x32, [&](CI2C& c) { return c.Read2(seven, 7); }, "r0x32(7)", false},
      {"Write", 0x31, [&](CI2C& c) { return c.Write(0x05, data, 2); }, "w0x31[05 01 02]", true},
      {"Write2", 0x31, [&](CI2C& c) { return c.Write2(data, 2); }, "w0x31[01 02]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The event mark and the read count are taken before the call, so the checks see only what
    // this row adds.
    size_t mark = b().EventCount();
    long reads = std::stol(Bus(2, "reads"));
    CI2C i2c(kBus, c.address);
    EXPECT_EQ(c.call(i2c), 0);
    EXPECT_EQ(Bus(2, "last"), c.messages);
    EXPECT_EQ(std::stol(Bus(2, "reads")), reads + (c.event ? 0 : 1));
    std::vector<std::string> events = I2cEvents(&mark);
    if (c.event) {
      EXPECT_EQ(events, std::vector<std::string>{std::string("write ") + c.messages});
    } else {
      // A failure's message is built only when the check fails, so events[0] is not touched while
      // the list is empty.
      EXPECT_TRUE(events.empty()) << events[0];
    }
  }
}

// An address without a chip is not acknowledged; `i2c fail` fails the next
// transfers to a chip. Every failure gives -1 and its line.
TEST_F(I2cTest, FailedTransfersGiveMinusOneAndTheirLine) {
  struct Case {
    const char* name;
    const char* before;  // a command first, or null
    unsigned address;
    bool read;
    const char* line;
    const char* event;
  };
  // The lines show the address doubled: 0x50 as a0 and 0x31 as 62. The -1 in them is the result
  // CI2C reduces each failed transfer to, while the simulator's events name the cause: ENXIO for
  // no chip, EIO for a failure that was ordered.
  const Case cases[] = {
      {"read, no chip", nullptr, 0x50, true, "[/dev/i2c-2] Read - a0 read error(-1)\n", "fail w0x50[07] r0x50(2) ENXIO"},
      {"write, no chip", nullptr, 0x50, false, "[/dev/i2c-2] write error(-1)\n", "fail w0x50[07 00 00] ENXIO"},
      {"read, failing", "i2c fail 2 0x31 1", 0x31, true, "[/dev/i2c-2] Read - 62 read error(-1)\n",
       "fail w0x31[07] r0x31(2) EIO"},
      {"write, failing", "i2c fail 2 0x31", 0x31, false, "[/dev/i2c-2] write error(-1)\n",
       "fail w0x31[07 00 00] EIO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) Sim(c.before);
    size_t mark = b().EventCount();
    unsigned char data[2] = {};
    StdoutCapture out;
    int r;
    {
      CI2C i2c(kBus, c.address);
      r = c.read ? i2c.Read(0x07, data, 2) : i2c.Write(0x07, data, 2);
    }
    // The output is taken after the inner block, so the object's closing line is captured as well
    // and does not reach the test's own output.
    std::string text = out.Take();
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(Has(text, c.line)) << text;
    EXPECT_EQ(I2cEvents(&mark), std::vector<std::string>{c.event});
    // A failure ordered without a count lasts until it is switched off; for the other rows this
    // changes nothing.
    Sim("i2c fail 2 0x31 off");
  }
  // A count of failures runs out.
  Sim("i2c fail 2 0x31 1");
  unsigned char byte = 0;
  CI2C i2c(kBus, 0x31);
  // The same object is used for both reads: a failed transfer leaves nothing behind that hinders
  // the next.
  EXPECT_EQ(i2c.Read2(&byte, 1), -1);
  EXPECT_EQ(i2c.Read2(&byte, 1), 0);
}

TEST_F(I2cTest, ANodeThatCannotBeOpenedIsLogged) {
  sim::TempRoot bare;  // laid out, no simulator serving it
  // From here on the nodes are looked up below the bare root, where opening them fails, so no call
  // gets as far as a transfer.
  BoardSetRootForTest(bare.path());
  unsigned char byte = 0;
  StdoutCapture out;
  {
    CI2C i2c(kBus, 0x32);
    EXPECT_EQ(i2c.Read(0, &byte, 1), -1);
    EXPECT_EQ(i2c.Read2(&byte, 1), -1);
    EXPECT_EQ(i2c.Write(0, &byte, 1), -1);
    EXPECT_EQ(i2c.Write2(&byte, 1), -1);
  }
  std::string text = out.Take();
  // Read and Read2 share one wording, Write and Write2 the other, so each line appears twice.
  EXPECT_EQ(ctltest::CountLines(text, "[/dev/i2c-2] Read - 64 device can't open"), 2) << text;
  EXPECT_EQ(ctltest::CountLines(text, "[/dev/i2c-2] Write - 64 device can't open"), 2) << text;
  // The root goes back to the simulated board before bare is destroyed at the end of the test.
  BoardSetRootForTest(b().root());
}

// The construction and destruction lines carry the 8-bit address; the
// bytes are dumped only above debug level 2.
TEST_F(I2cTest, LinesAndDumpsByDebugLevel) {
  struct Case {
    const char* level;
    bool dumps;
  };
  // Level 2 is the highest without dumps and 3 the first with them, so the rows sit on both sides
  // of the limit.
  for (const Case& c : {Case{nullptr, false}, Case{"2", false}, Case{"3", true}}) {
    SCOPED_TRACE(c.level ? c.level : "unset");
    if (c.level)
      setenv("BB_DEBUG_I2C", c.level, 1);
    else
      unsetenv("BB_DEBUG_I2C");
    unsigned char status = 0, data[2] = {0xab, 0x00};
    StdoutCapture out;
    {
      // This object makes no transfer; it is here for its opening and closing lines, which must
      // appear at every level. 0x32 doubled is 64.
      CI2C i2c(kBus, 0x32);
    }
    {
      CI2C i2c(kBus, 0x31);
      ASSERT_EQ(i2c.Write(0x05, data, 2), 0);
      ASSERT_EQ(i2c.Write2(data, 1), 0);
      ASSERT_EQ(i2c.Read(0x00, &status, 1), 0);
      ASSERT_EQ(i2c.Read2(&status, 1), 0);
    }
    std::string text = out.Take();
    EXPECT_TRUE(Has(text, "[/dev/i2c-2] device. addr - 64\n")) << text;
    EXPECT_TRUE(Has(text, "[/dev/i2c-2] 64 device close.\n")) << text;
    // The calls with a register show it as addr, the other two leave that part out. Bytes are in
    // hexadecimal without padding, so 0x00 appears as 0.
    const char* dumps[] = {
        "[/dev/i2c-2] 62 - Write. length - 2, addr - 5, data(0):ab data(1):0\n",
        "[/dev/i2c-2] 62 - Write. length - 1, data(0):ab\n",
        "[/dev/i2c-2] 62 - Read. length - 1, addr - 0, data(0):0\n",
        "[/dev/i2c-2] 62 - Read. length - 1, data(0):0\n",
    };
    for (const char* d : dumps) EXPECT_EQ(Has(text, d), c.dumps) << d << text;
  }
}

TEST_F(I2cTest, MessagesTheBusCannotCarryAreRefused) {
  // The object is built before the capture starts, so its opening line is not in the text checked.
  CI2C i2c(kBus, 0x31);
  StdoutCapture out;
  EXPECT_EQ(i2c.Read(0, nullptr, 1), -1);
  EXPECT_EQ(i2c.Write2(nullptr, 3), -1);
  std::vector<unsigned char> big(0x10000);
  // 0x10000 is one byte more than a message can hold.
  EXPECT_EQ(i2c.Read2(big.data(), 0x10000), -1);
  // The data alone would fit, but the register in front makes it 0x10000 bytes.
  EXPECT_EQ(i2c.Write(0, big.data(), 0xffff), -1);
  std::string text = out.Take();
  EXPECT_EQ(ctltest::CountLines(text, "refused"), 4) << text;
  // The bus has recorded no message at all, so the four calls were refused before any transfer.
  EXPECT_EQ(Bus(2, "last"), "");
}

}  // namespace
