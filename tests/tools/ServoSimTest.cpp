// The ngauge-servo-sim program as scripts and the GUI tests use it: its
// output lines read live from a pipe, its pty link, its signals.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kDeadlineMs = 10000; // generous: only a hang should reach it

// The program with its standard input and output on pipes.
class CSimulator {
  public:
    ~CSimulator() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        CloseInput();
        for (int fd : {m_out.fd, m_err.fd})
            if (fd >= 0)
                close(fd);
    }

    bool Start(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(NGAUGE_SERVO_SIM));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        m_fdIn = in[1];
        m_out.fd = out[0];
        m_err.fd = err[0];
        return m_pid > 0;
    }

    void Write(const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(write(m_fdIn, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseInput() {
        if (m_fdIn >= 0)
            close(m_fdIn);
        m_fdIn = -1;
    }

    // The next whole line of standard output (or error), without its
    // newline; false at the end of output or when none came in time.
    bool ReadLine(std::string* pLine) { return ReadLineFrom(m_out, pLine); }
    bool ReadErrLine(std::string* pLine) { return ReadLineFrom(m_err, pLine); }

    std::vector<std::string> ReadToEnd() {
        std::vector<std::string> lines;
        std::string line;
        while (ReadLine(&line))
            lines.push_back(line);
        return lines;
    }

    // The exit code, or -1 if it did not exit normally.
    int Wait() {
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_pid = -1;

  private:
    struct Pipe {
        int fd = -1;
        std::string pending;
    };

    static bool ReadLineFrom(Pipe& p, std::string* pLine) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        for (;;) {
            size_t eol = p.pending.find('\n');
            if (eol != std::string::npos) {
                *pLine = p.pending.substr(0, eol);
                p.pending.erase(0, eol + 1);
                return true;
            }
            int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count());
            struct pollfd pfd = {p.fd, POLLIN, 0};
            if (ms <= 0 || poll(&pfd, 1, ms) <= 0)
                return false;
            char buf[4096];
            ssize_t n = read(p.fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            p.pending.append(buf, static_cast<size_t>(n));
        }
    }

    int m_fdIn = -1;
    Pipe m_out;
    Pipe m_err;
};

// {"kind": "torque", "id": 1, ...} as key -> raw value (strings unquoted).
// The program writes flat objects with no escapes, which is all this reads.
std::map<std::string, std::string> ParseFlat(const std::string& line) {
    std::map<std::string, std::string> out;
    size_t i = line.find('{');
    while (i != std::string::npos && i < line.size()) {
        size_t k0 = line.find('"', i);
        if (k0 == std::string::npos)
            break;
        size_t k1 = line.find('"', k0 + 1);
        size_t colon = line.find(':', k1);
        size_t v0 = line.find_first_not_of(' ', colon + 1);
        size_t v1;
        std::string value;
        if (line[v0] == '"') {
            v1 = line.find('"', v0 + 1);
            value = line.substr(v0 + 1, v1 - v0 - 1);
            v1++;
        } else {
            v1 = line.find_first_of(",}", v0);
            value = line.substr(v0, v1 - v0);
        }
        out[line.substr(k0 + 1, k1 - k0 - 1)] = value;
        i = line.find(',', v1);
    }
    return out;
}

std::vector<unsigned char> Cat(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<unsigned char> kOn = {0xFA, 0xAF, 0x01, 0x00, 0x24, 0x01, 0x01, 0x01, 0x24};
const std::vector<unsigned char> kPlus90 = {0xFA, 0xAF, 0x01, 0x00, 0x1E,
                                            0x02, 0x01, 0x84, 0x03, 0x9B};
const std::vector<unsigned char> kBad = {0xFA, 0xAF, 0x01, 0x00, 0x1E,
                                         0x02, 0x01, 0x7C, 0xFC, 0x00};
const std::vector<unsigned char> kOther = {0xFA, 0xAF, 0x01, 0x00, 0x10, 0x01, 0x01, 0x05, 0x14};
const std::vector<unsigned char> kCut = {0xFA, 0xAF, 0x01, 0x00, 0x24};

// One stream with every kind of line; the goal at the end is +90.
const std::vector<unsigned char> kStream = Cat({{0x00}, kOn, kPlus90, kBad, kOther, kCut});

struct JsonLine {
    const char* kind;
    const char* id;
    const char* address;
    const char* value;
    const char* checksum_ok;
    const char* hex;
};

const JsonLine kStreamJson[] = {
    {"junk", "null", "null", "null", "false", "00"},
    {"torque", "1", "36", "1", "true", "FA AF 01 00 24 01 01 01 24"},
    {"goal_position", "1", "30", "900", "true", "FA AF 01 00 1E 02 01 84 03 9B"},
    {"goal_position", "1", "30", "-900", "false", "FA AF 01 00 1E 02 01 7C FC 00"},
    {"other", "1", "16", "null", "true", "FA AF 01 00 10 01 01 05 14"},
    {"truncated", "null", "null", "null", "false", "FA AF 01 00 24"},
};

TEST(ServoSim, DecodeJson) {
    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--decode", "--json"}));
    sim.Write(kStream);
    sim.CloseInput();
    std::vector<std::string> lines = sim.ReadToEnd();
    EXPECT_EQ(sim.Wait(), 0);

    const size_t n = sizeof kStreamJson / sizeof kStreamJson[0];
    ASSERT_EQ(lines.size(), n + 1);
    for (size_t i = 0; i < n; i++) {
        const JsonLine& want = kStreamJson[i];
        auto got = ParseFlat(lines[i]);
        EXPECT_EQ(got["kind"], want.kind) << lines[i];
        EXPECT_EQ(got["id"], want.id) << lines[i];
        EXPECT_EQ(got["address"], want.address) << lines[i];
        EXPECT_EQ(got["value"], want.value) << lines[i];
        EXPECT_EQ(got["checksum_ok"], want.checksum_ok) << lines[i];
        EXPECT_EQ(got["hex"], want.hex) << lines[i];
    }
    EXPECT_EQ(lines[n], "{\"final\": {\"torque\": 1, \"goal_position\": 900}}");
}

TEST(ServoSim, DecodeText) {
    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--decode"}));
    sim.Write(kStream);
    sim.CloseInput();
    std::vector<std::string> want = {
        "junk: 00",
        "torque on",
        "goal position +90.0°",
        "bad checksum (sent 00, expected 9C): FA AF 01 00 1E 02 01 7C FC 00",
        "other: address 0x10, length 1, count 1: FA AF 01 00 10 01 01 05 14",
        "truncated packet: FA AF 01 00 24",
        "final: torque on, goal position +90.0°",
    };
    EXPECT_EQ(sim.ReadToEnd(), want);
    EXPECT_EQ(sim.Wait(), 0);
}

// Lines come out as packets arrive, not when the input ends.
TEST(ServoSim, EachLineIsFlushedAtOnce) {
    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--decode", "--json"}));
    std::string line;
    sim.Write(kOn);
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(ParseFlat(line)["kind"], "torque");
    sim.Write(kPlus90);
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(ParseFlat(line)["value"], "900");
    sim.CloseInput();
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(line, "{\"final\": {\"torque\": 1, \"goal_position\": 900}}");
    EXPECT_EQ(sim.Wait(), 0);
}

// A servo never sent a goal position: the final state claims none, in both
// forms, rather than a position of 0.
TEST(ServoSim, FinalStateWithoutAnyGoalPosition) {
    for (bool bJson : {false, true}) {
        SCOPED_TRACE(bJson ? "json" : "text");
        CSimulator sim;
        ASSERT_TRUE(bJson ? sim.Start({"--decode", "--json"}) : sim.Start({"--decode"}));
        std::string line;
        sim.Write(kOn);
        ASSERT_TRUE(sim.ReadLine(&line));
        sim.CloseInput();
        ASSERT_TRUE(sim.ReadLine(&line));
        EXPECT_EQ(line, bJson ? "{\"final\": {\"torque\": 1, \"goal_position\": null}}"
                              : "final: torque on, no goal position received");
        EXPECT_EQ(sim.Wait(), 0);
    }
}

struct UsageCase {
    std::vector<std::string> args;
    int code;
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ExitCode) {
    CSimulator sim;
    ASSERT_TRUE(sim.Start(GetParam().args));
    sim.CloseInput();
    sim.ReadToEnd();
    EXPECT_EQ(sim.Wait(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Usage,
    ::testing::Values(UsageCase{{}, 2}, UsageCase{{"--json"}, 2}, UsageCase{{"--pty"}, 2},
                      UsageCase{{"--decode", "--pty", "x"}, 2}, UsageCase{{"--bogus"}, 2},
                      UsageCase{{"--device", "/nonexistent/tty"}, 1},
                      UsageCase{{"--device", "/dev/null"}, 1}, UsageCase{{"--help"}, 0}));

class PtyLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ngauge-servo-sim-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_link = m_dir + "/servo";
    }
    void TearDown() override {
        unlink(m_link.c_str());
        rmdir(m_dir.c_str());
    }
    bool LinkExists() {
        struct stat st;
        return lstat(m_link.c_str(), &st) == 0;
    }
    bool WaitForLink() {
        for (int waited = 0; waited < kDeadlineMs; waited += 10) {
            if (LinkExists())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Opens the link as the program under test opens its port, writes, and
    // closes again.
    void WriteToLink(const std::vector<unsigned char>& bytes) {
        int fd = open(m_link.c_str(), O_WRONLY | O_NOCTTY);
        ASSERT_GE(fd, 0) << m_link << ": " << strerror(errno);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }

    std::string m_dir;
    std::string m_link;
};

// Two openings of the link, each closed before the next: the simulator must
// read through both, then clean up on SIGTERM.
TEST_F(PtyLinkTest, ReadsUntilTerminated) {
    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--json", "--pty", m_link}));
    ASSERT_TRUE(WaitForLink());

    std::string line;
    WriteToLink(kOn);
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(ParseFlat(line)["kind"], "torque") << line;

    // Includes 0A and 0D 0A-like bytes a cooked terminal would alter.
    const std::vector<unsigned char> kNewline = {0xFA, 0xAF, 0x01, 0x00, 0x1E,
                                                 0x02, 0x01, 0x0A, 0x0D, 0x1B};
    WriteToLink(Cat({kPlus90, kNewline}));
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(ParseFlat(line)["value"], "900") << line;
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(ParseFlat(line)["value"], "3338") << line;
    EXPECT_EQ(ParseFlat(line)["checksum_ok"], "true") << line;

    ASSERT_EQ(kill(sim.m_pid, SIGTERM), 0);
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(line, "{\"final\": {\"torque\": 1, \"goal_position\": 3338}}");
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(LinkExists());
}

// A link left by a run that was killed is replaced, not refused.
TEST_F(PtyLinkTest, ReplacesAStaleLink) {
    ASSERT_EQ(symlink("/dev/pts/nonexistent", m_link.c_str()), 0);
    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--pty", m_link}));
    for (int waited = 0; waited < kDeadlineMs; waited += 10) {
        char target[256] = {};
        if (readlink(m_link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target) != "/dev/pts/nonexistent")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WriteToLink(kOn);
    std::string line;
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(line, "torque on");
    ASSERT_EQ(kill(sim.m_pid, SIGINT), 0);
    ASSERT_TRUE(sim.ReadLine(&line));
    // Torque on alone: the servo was never told where to go.
    EXPECT_EQ(line, "final: torque on, no goal position received");
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(LinkExists());
}

// Anything at the path that is not a symbolic link is someone's file.
TEST_F(PtyLinkTest, LeavesOtherFilesAlone) {
    int fd = open(m_link.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--pty", m_link}));
    sim.ReadToEnd();
    EXPECT_EQ(sim.Wait(), 1);
    struct stat st;
    ASSERT_EQ(lstat(m_link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// --device reads a tty someone else made, here a pty whose master the test
// holds; when that side closes, the simulator ends with the final state.
TEST(ServoSim, DeviceReadsUntilTheOtherSideCloses) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);

    CSimulator sim;
    ASSERT_TRUE(sim.Start({"--device", slave, "--json"}));
    // Bytes written before the line is raw would meet a cooked terminal.
    std::string line;
    ASSERT_TRUE(sim.ReadErrLine(&line));
    EXPECT_EQ(line, "ngauge-servo-sim: reading " + slave);

    ASSERT_EQ(write(master, kPlus90.data(), 4), 4);
    ASSERT_EQ(write(master, kPlus90.data() + 4, kPlus90.size() - 4),
              static_cast<ssize_t>(kPlus90.size() - 4));
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(ParseFlat(line)["value"], "900") << line;
    close(master);
    ASSERT_TRUE(sim.ReadLine(&line));
    EXPECT_EQ(line, "{\"final\": {\"torque\": 0, \"goal_position\": 900}}");
    EXPECT_EQ(sim.Wait(), 0);
}

} // namespace
