// oehost: the simulated mail client with OEAPI inside; loads the registered plug-ins and runs a script, or
// takes script lines at a prompt.
#include <winapi.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "LineInput.h"

#include "sim/CaseFold.h"
#include "sim/Text.h"
#include "sim/host/Host.h"
#include "sim/host/HostPlatform.h"
#include "sim/host/ScriptRunner.h"
#include "sim/interactive/Session.h"

namespace {

// Sets up the simulated host from the command line and drives it by typed lines, by a script or by
// a short fixed run. Run settles the registry file, the process path and the script before it
// builds the host, then fills the store and imports messages, and only then starts anything. In an
// interactive run the host writes into a string stream that it shares with the session. main wraps
// Run in COM initialization and turns exceptions into the exit code.
constexpr int kExitScriptError = 2;

const char* kUsage =
    "usage: oehost [--as msimn|winmail|OTHER.exe] [--store FILE] [--eml DIR] [--script FILE | "
    "--interactive]\n"
    "              [--registry FILE] [--registry-changes]\n"
    "  --as        the host process: msimn (Outlook Express, the default), winmail (Windows Mail) or any\n"
    "              other executable name, which the plug-ins see as C:\\Program Files\\Other\\NAME\n"
    "  --store     the mail store (JSON) to start with (default: the five special folders, empty)\n"
    "  --eml DIR   imports every *.eml file of DIR into the Inbox\n"
    "  --script    the script to run (see docs/oehost.md); without one the host starts, waits a second,\n"
    "              shows its main window and shuts down (or, when standard input is a terminal, goes on\n"
    "              as with --interactive)\n"
    "  --interactive  starts the host and takes script lines at a prompt, each followed by what it\n"
    "              changed; help lists the commands, quit or Ctrl+D ends\n"
    "  --registry  the registry file shared with regsvr32 and reg (default: WINSIM_REGISTRY)\n"
    "  --registry-changes  at shutdown, names each registry key the run changed\n"
    "exit code: 0 when every expectation held, 1 when one failed, 2 for a bad script, store or argument\n";

struct Arguments {
  // An option left out stays nullopt, so Run can tell it from an empty value; one given twice
  // keeps the later value.
  std::optional<std::string> as, store, eml, script, registry;
  bool interactive = false, registryChanges = false;
};

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (arg == "--interactive" || arg == "--registry-changes") {
      (arg == "--interactive" ? args.interactive : args.registryChanges) = true;
      continue;
    }
    // Options with a value share one path: slot points at the field to fill, and nullptr marks an
    // unknown name.
    std::optional<std::string>* slot = arg == "--as"         ? &args.as
                                       : arg == "--store"    ? &args.store
                                       : arg == "--eml"      ? &args.eml
                                       : arg == "--script"   ? &args.script
                                       : arg == "--registry" ? &args.registry
                                                             : nullptr;
    if (!slot) {
      std::cerr << "oehost: unknown argument \"" << arg << "\"\n" << kUsage;
      return std::nullopt;
    }
    // i is the index of the option itself, so its value must stand at i + 1, still below argc.
    if (i + 1 >= argc) {
      std::cerr << "oehost: " << arg << " needs a value\n" << kUsage;
      return std::nullopt;
    }
    *slot = argv[++i];
  }
  if (args.interactive && args.script) {
    std::cerr << "oehost: --script and --interactive exclude each other\n" << kUsage;
    return std::nullopt;
  }
  return args;
}

std::string ImagePathFor(std::string name) {
  auto is = [&](const char* known) { return sim::SameTextAnyCase(name, known); };
  if (is("msimn") || is("msimn.exe")) return "C:\\Program Files\\Outlook Express\\msimn.exe";
  if (is("winmail") || is("winmail.exe")) return "C:\\Program Files\\Windows Mail\\winmail.exe";
  // A name without a dot gets the extension: "foo" gives C:\Program Files\Other\foo.exe, while
  // "foo.bin" stays as it is.
  if (name.find('.') == std::string::npos) name += ".exe";
  return "C:\\Program Files\\Other\\" + name;
}

std::string ProcessFileName() {
  // The zeroed buffer leaves an empty string if the call below fails.
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full = path;
  // Cuts after the last separator: C:\Program Files\Windows Mail\winmail.exe gives winmail.exe. A
  // path without one is returned whole.
  std::size_t cut = full.find_last_of("\\/:");
  return cut == std::string::npos ? full : full.substr(cut + 1);
}

// Without a store file the host starts with its five special folders, all empty.
sim::Store StandardStore() {
  sim::Store store;
  // The import in Run looks the Inbox up by this kind, not by its name.
  store.CreateFolder(sim::Store::kRootId, u"Inbox", sim::FolderKind::Inbox);
  store.CreateFolder(sim::Store::kRootId, u"Outbox", sim::FolderKind::Outbox);
  store.CreateFolder(sim::Store::kRootId, u"Sent Items", sim::FolderKind::SentItems);
  store.CreateFolder(sim::Store::kRootId, u"Deleted Items", sim::FolderKind::DeletedItems);
  store.CreateFolder(sim::Store::kRootId, u"Drafts", sim::FolderKind::Drafts);
  return store;
}

// ~/.oehost_history; none without a home.
std::string HistoryFile() {
  const char* home = std::getenv("HOME");
  // An unset and an empty HOME count the same; the empty result makes the line editor keep its
  // history in memory only.
  return home && *home ? std::string(home) + "/.oehost_history" : std::string();
}

// hostLines must be the stream the host echoes to, since the session takes the host's output from
// there. The return value is the one that End gives, whichever way the loop stops.
int RunInteractive(sim::Host& host, std::ostringstream& hostLines) {
  sim::interactive::Session session(host, hostLines, std::cout);
  const bool terminal = oehost::StandardInputIsTerminal();
  // The completer below refers to session, which is declared earlier and so outlives input.
  std::unique_ptr<oehost::LineInput> input;
  if (terminal)
    input = oehost::OpenLineEditor([&](std::string_view before) { return session.Complete(before); },
                                   HistoryFile());
  if (terminal && !input) std::cout << "oehost: no line editing on this platform: plain lines\n";
  // Lines that are not typed are written after their prompt, so the output reads like a session.
  if (!input) input = oehost::OpenPlainInput(std::cin, std::cout, !terminal);
  session.Begin();
  while (auto line = input->Read("oehost> "))
    if (!session.Run(*line)) break;
  return session.End();
}

int Run(const Arguments& args) {
  // The file is chosen before RegistryLoadError is asked, so that the answer is about this file.
  if (args.registry && !sim::hostplatform::SetRegistryFile(*args.registry))
    std::cerr << "oehost: --registry is ignored on this platform\n";
  // A registry file that cannot be read is the user's to mend: never run on (or write) an empty one.
  if (auto error = sim::hostplatform::RegistryLoadError()) {
    std::cerr << "oehost: " << *error << "\n";
    return kExitScriptError;
  }
  // Comes before options.processName is filled below, which reads the file name back from the
  // process.
  if (args.as && !sim::hostplatform::SetProcessImagePath(ImagePathFor(*args.as)))
    std::cerr << "oehost: --as is ignored on this platform (the process is " << ProcessFileName() << ")\n";

  // The script is loaded before the host exists, so a bad one ends the run with 2 and nothing has
  // started.
  std::optional<sim::Script> script;
  if (args.script) {
    try {
      script = sim::LoadScriptFile(*args.script);
    } catch (const sim::ScriptError& e) {
      std::cerr << "oehost: " << e.what() << "\n";
      return kExitScriptError;
    }
  }

  // A script turns the prompt off even on a terminal; with neither a script nor a terminal the
  // short fixed run at the end is used.
  const bool interactive = args.interactive || (!script && oehost::StandardInputIsTerminal());
  std::ostringstream hostLines;  // the interactive session prints them after each line
  sim::HostOptions options;
  options.processName = ProcessFileName();
  options.reportRegistryChanges = args.registryChanges;
  // The host gets only a pointer, so hostLines has to be declared before host and outlive it.
  options.echo = interactive ? static_cast<std::ostream*>(&hostLines) : &std::cout;
  sim::Host host(options);
  bool refusedEml = false;  // an unreadable .eml file: the others are imported, and the run exits 1
  // Whatever fails in here, be it the store file or the import, ends the run with 2 before the
  // host is started.
  try {
    if (args.store) {
      host.GetSimulator().LoadStore(*args.store);
    } else {
      host.GetSimulator().SetStore(StandardStore());
    }
    if (args.eml) {
      sim::Store& store = host.GetSimulator().GetStore();
      const sim::Folder* inbox = store.FindByKind(sim::FolderKind::Inbox);
      // Can happen only with a store from --store, as StandardStore creates an Inbox.
      if (!inbox) throw sim::StoreError("the store has no Inbox to import " + *args.eml + " into");
      std::vector<std::string> refused;
      auto ids = sim::ImportEmlDirectory(store, inbox->id, *args.eml, &refused);
      for (const auto& why : refused) host.Print("host: refused " + why);
      refusedEml = !refused.empty();
      host.Print("host: " + std::to_string(ids.size()) + " messages imported from " + *args.eml);
    }
  } catch (const std::exception& e) {
    std::cerr << "oehost: " << e.what() << "\n";
    return kExitScriptError;
  }

  if (interactive) {
    const int result = RunInteractive(host, hostLines);
    // A failure of the session itself wins: 2 stays 2, and only a 0 becomes 1 because of a refused
    // file.
    return result == 0 && refusedEml ? 1 : result;
  }
  if (script) {
    const int result = sim::RunScript(host, *script);
    return result == 0 && refusedEml ? 1 : result;
  }

  // The state is printed between Wait and Shutdown, while the host is still up.
  host.Start();
  host.Wait(1000);
  std::cout << sim::ShowHost(host);
  host.Shutdown();
  return refusedEml ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = Parse(argc, argv);
  if (!args) return kExitScriptError;
  // Stands after Parse, so --help and bad arguments end the program without touching COM.
  if (FAILED(CoInitialize(nullptr))) {
    std::cerr << "oehost: CoInitialize failed\n";
    return kExitScriptError;
  }
  int code = 0;
  // Catching here lets CoUninitialize balance the successful CoInitialize after an exception too;
  // by then the host, a local of Run, is destroyed.
  try {
    code = Run(*args);
  } catch (const std::exception& e) {
    std::cerr << "oehost: " << e.what() << "\n";
    code = kExitScriptError;
  }
  CoUninitialize();
  return code;
}
