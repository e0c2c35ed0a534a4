// End to end, as separate processes: the regsvr32 tool registers a plug-in library into a registry file and
// oehost loads it from OEAPI's plug-in list, as the mail client would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Without QP_BIN_DIR the tools and libraries are looked for in the current directory.
std::string Bin() {
  const char* bin = std::getenv("QP_BIN_DIR");
  return bin ? bin : ".";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops the newlines, and a trailing newline adds no empty last line, so the result
// compares directly with a list of expected lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The processes of a test share nothing but files in one temporary directory: the registry, the
// script, the captured output and the module's log. Since SetUp makes a new directory each time,
// no test sees the registrations of another.
class ServerEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so it needs a writable array and
    // not a string literal.
    char pattern[] = "/tmp/qp-server-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    registry_ = dir_ / "registry.reg";
    log_ = dir_ / "module.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a command with this test's registry file; returns its exit code and keeps its output.
  int Run(const std::string& command, const std::string& environment = "") {
    const fs::path outputFile = dir_ / "output.txt";
    // The environment argument lands between an assignment and the command, so it must itself have
    // the shell form NAME='value'. 2>&1 follows the redirection of stdout so that both streams end
    // up in the output file.
    const std::string line = "WINSIM_REGISTRY='" + registry_.string() + "' " + environment + " " + command +
                             " >'" + outputFile.string() + "' 2>&1";
    const int status = std::system(line.c_str());
    output_ = ReadFile(outputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Register(const std::string& library, bool unregister = false) {
    // The silent flag /s is passed both ways. The exit code goes back to the caller, and the
    // tool's output is in output_ for the failure message.
    return Run(Bin() + "/regsvr32 " + (unregister ? "/u " : "") + "/s " + Bin() + "/" + library);
  }
  int Host(const std::string& as, const std::string& script, const std::string& environment = "") {
    const fs::path scriptFile = dir_ / "script.oeh";
    // The temporary stream closes here, before the host opens the script. A second call in one
    // test overwrites the script but keeps the registry file.
    std::ofstream(scriptFile) << script;
    return Run(Bin() + "/oehost --as " + as + " --registry '" + registry_.string() + "' --script '" +
                   scriptFile.string() + "'",
               environment);
  }
  // The test module's lines from the host run: its events, and the plug-in object's trace texts.
  std::vector<std::string> ModuleLog(bool withTrace) {
    // A log file that was not written reads as empty text and gives an empty list, which is what a
    // test needs to show that no module ran.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(ReadFile(log_)))
      if (withTrace || line.rfind("trace: ", 0) != 0) lines.push_back(line);
    return lines;
  }

  fs::path dir_, registry_, log_;
  std::string output_;
};

TEST_F(ServerEndToEndTest, TheLibraryRegistersLoadsAndUnregisters) {
  ASSERT_EQ(Register("QuillpostOE.so"), 0) << output_;
  const std::string keys = ReadFile(registry_);
  // The expected text spans the line break, so it also pins the value as the first one under the
  // plug-in key.
  EXPECT_NE(keys.find("[HKEY_CURRENT_USER\\Software\\Nektra\\OEAPI\\Plugins]\n"
                      "\"Quillpost (QuillpostOE.QuillpostOEClass)\"=\"QuillpostOE.QuillpostOEClass\""),
            std::string::npos)
      << keys;
  EXPECT_NE(keys.find("[HKEY_CLASSES_ROOT\\CLSID\\{82856651-DD6C-4B34-87DF-35143F8ACD67}\\InprocServer32]"),
            std::string::npos);

  // The release calls are expected after the shutdown line because they are made during the
  // shutdown. The about box is counted last, so a dialog raised while closing would be noticed as
  // well.
  EXPECT_EQ(Host("msimn",
                 "start\nwait 400\nexpect plugins 1\nexpect journal contains CoCreateInstance(OEAPIInit)\n"
                 "expect journal contains CoCreateInstance(OEAPIObj)\n"
                 "expect journal contains CoCreateInstance(OEFolderManager)\nshutdown\n"
                 "expect journal contains IOEAPIObj.ReleaseToolbars()\n"
                 "expect journal contains IOEAPIObj.ReleaseMenus()\n"
                 // The first start's about box, and nothing else.
                 "expect dialog count 1\nexpect dialog \"You can find the Quillpost add-in\"\n"),
            0)
      << output_;
  EXPECT_NE(output_.find("host: plug-in QuillpostOE.QuillpostOEClass loaded (HKEY_CURRENT_USER"),
            std::string::npos);

  // The registration is the same and the plug-in still counts as loaded, but under this host name
  // it creates no OEAPI object and shows no dialog.
  EXPECT_EQ(Host("outlook.exe",
                 "start\nwait 400\nexpect plugins 1\nshutdown\nexpect journal lacks CoCreateInstance\n"
                 "expect journal lacks IOEAPIObj\nexpect dialog count 0\n"),
            0)
      << output_;

  ASSERT_EQ(Register("QuillpostOE.so", true), 0) << output_;
  const std::string after = ReadFile(registry_);
  EXPECT_EQ(after.find("Quillpost (QuillpostOE.QuillpostOEClass)"), std::string::npos) << after;
  EXPECT_EQ(after.find("{82856651-DD6C-4B34-87DF-35143F8ACD67}"), std::string::npos) << after;
  // Unregistering takes away the value and leaves the key, which other plug-ins share.
  EXPECT_NE(after.find("[HKEY_CURRENT_USER\\Software\\Nektra\\OEAPI\\Plugins]"), std::string::npos) << after;
}

// regsvr32 /n /i:user, the per-user setup's command: the host finds the class through the user's classes.
TEST_F(ServerEndToEndTest, ARegistrationForTheUserLoadsAndGoesAwayWithoutAMachineKey) {
  const std::string library = Bin() + "/QuillpostOE.so";
  ASSERT_EQ(Run(Bin() + "/regsvr32 /s /n /i:user " + library), 0) << output_;
  const std::string keys = ReadFile(registry_);
  // Neither machine-wide root may appear in the file at all, not just the class's own keys.
  EXPECT_EQ(keys.find("[HKEY_CLASSES_ROOT"), std::string::npos) << keys;
  EXPECT_EQ(keys.find("[HKEY_LOCAL_MACHINE"), std::string::npos) << keys;
  EXPECT_NE(keys.find("[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{82856651-DD6C-4B34-87DF-35143F8ACD67}"
                      "\\InprocServer32]"),
            std::string::npos)
      << keys;

  EXPECT_EQ(Host("msimn",
                 "start\nwait 400\nexpect plugins 1\nexpect journal contains CoCreateInstance(OEAPIInit)\n"
                 "shutdown\n"),
            0)
      << output_;

  ASSERT_EQ(Run(Bin() + "/regsvr32 /s /u /n /i:user " + library), 0) << output_;
  const std::string after = ReadFile(registry_);
  // The class id, its ProgID, the type library and the interface each have keys of their own, so
  // each is searched for separately.
  for (const char* ours :
       {"{82856651-DD6C-4B34-87DF-35143F8ACD67}", "QuillpostOE.QuillpostOEClass",
        "{64FA2B2C-FBFD-4139-A36E-DB9276C22903}", "{10FE3AD9-CF10-4367-9282-446DE8609F69}"}) {
    SCOPED_TRACE(ours);
    EXPECT_EQ(after.find(ours), std::string::npos) << after;
  }
  // /n without /i is refused; a command line the library does not know fails its DllInstall.
  EXPECT_EQ(Run(Bin() + "/regsvr32 /s /n " + library), 1);
  // The two exit codes tell who refused: 1 comes from the tool's own argument check, 5 from the
  // failing call into the library.
  EXPECT_EQ(Run(Bin() + "/regsvr32 /s /n /i:everyone " + library), 5);
}

TEST_F(ServerEndToEndTest, TheHostRunsTheModuleLifecycleInOrder) {
  ASSERT_EQ(Register("QuillpostOETest.so"), 0) << output_;
  // The module runs in the host's process, so its events reach the test through the file named in
  // the environment.
  ASSERT_EQ(Host("msimn", "start\nwait 400\nshutdown\n", "QP_TEST_MODULE_LOG='" + log_.string() + "'"), 0)
      << output_;
  const std::string connected = " (main object connected, folder manager connected)";
  EXPECT_EQ(ModuleLog(false), (std::vector<std::string>{
                                  "OnCreate Quillpost Test", "OnAddinInitialize" + connected,
                                  "OnAddinStartupComplete" + connected, "OnAddinBeginShutdown" + connected,
                                  "OnAddinFinalize" + connected, "OnDestroy", "freed"}));
  // The object frees the module when the host releases it, and only then.
  std::vector<std::string> all = ModuleLog(true);
  // Gives the index of the first line with the prefix, or -1. A missing line on the right of
  // EXPECT_LT therefore fails the comparison, and the exact list above already proves that the
  // events on the left exist.
  const auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(at("OnAddinFinalize"), at("trace: + TzebOEAddin.Destroy"));
  EXPECT_LT(at("trace: + TzebOEAddin.Destroy"), at("OnDestroy"));
  EXPECT_LT(at("freed"), at("trace: - TzebOEAddin.Destroy"));
  // The space after Initialize belongs to the prefix because more text follows it in the trace.
  // The comparison with 0 just proves that the line exists.
  EXPECT_GE(at("trace: + TzebOEAddin.Initialize "), 0);
}

TEST_F(ServerEndToEndTest, AnotherHostGetsAnInertObject) {
  ASSERT_EQ(Register("QuillpostOETest.so"), 0) << output_;
  ASSERT_EQ(Host("outlook.exe",
                 "start\nwait 400\nexpect plugins 1\nshutdown\nexpect journal lacks CoCreateInstance\n",
                 "QP_TEST_MODULE_LOG='" + log_.string() + "'"),
            0)
      << output_;
  // The object itself is created and traces its steps, but it creates no module here, so no
  // lifecycle event is logged.
  EXPECT_TRUE(ModuleLog(false).empty());
  EXPECT_EQ(ModuleLog(true).size(), 4u);  // Initialize and Destroy, each entered and left
}

}  // namespace
