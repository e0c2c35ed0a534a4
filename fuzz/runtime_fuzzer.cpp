// Fuzzer of the running add-in: the bytes become user actions and OEAPI events (ids the host knows and ids
// it never gave) against the add-in in the simulated host, with the harness's invariants checked after
// every step. A problem prints the steps so far and aborts.
#include <winapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <oeapi/Contract.h>

#include "addin_harness.h"
#include "sim/host/HostWindows.h"

namespace {

using qp::harness::AddinHarness;
using qp::harness::Via;
namespace dispid = oeapi::dispids;

// Plays the input as a script: Act spends one byte on choosing an action and more on its
// arguments, with ids drawn by Pick from lists asked of the harness at that moment, so they follow
// what earlier steps changed. The script ends with the bytes or after kMaxSteps actions. Start
// precedes the first action and Stop follows the last, and the harness's problems are looked at
// after each of them, so the history that Fail prints ends close to the step that caused the
// trouble.
constexpr int kMaxSteps = 48;
// Ids no host gave: next to each list of real ones.
constexpr long kUnknownIds[] = {0, -1, 1, 4242, 0x7FFFFFFF};

// Reads the input in place, so the buffer must outlive it. Past the end Next gives 0 and stays
// put, which lets an action cut short by the end of the input still finish with defined arguments.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
};

// One of `known`, or (for the last choices) an unknown id that is none of them.
template <class T>
long Pick(Bytes& in, const std::vector<T>& known) {
  // With three known ids the choice is 0 to 4: 0 to 2 take a known id, 3 and 4 go on to the
  // unknown ones. The added 2 also keeps the divisor above zero for an empty list.
  const size_t choice = in.Next() % (known.size() + 2);
  if (choice < known.size()) return static_cast<long>(known[choice]);
  for (const long id : kUnknownIds) {
    bool taken = false;
    for (const T k : known) taken |= static_cast<long>(k) == id;
    // A byte is spent only on an id that is not taken, and an even byte passes it over. Once the
    // input is used up the zeros pass over every candidate, and the fallback below is returned.
    if (!taken && (in.Next() & 1)) return id;
  }
  return 4243;
}

std::vector<int> FolderIds(AddinHarness& h) {
  return h.Sim().GetStore().FolderOrder();
}
std::vector<int> MessageIds(AddinHarness& h) {
  std::vector<int> ids;
  for (const auto& [id, folder] : h.Sim().GetStore().Folders())
    ids.insert(ids.end(), folder.messages.begin(), folder.messages.end());
  return ids;
}
// Ids from the simulator's message list, where MessageIds goes through every folder of the store.
std::vector<int> ListedIds(AddinHarness& h) {
  std::vector<int> ids;
  for (const auto& m : h.Sim().MessageList()) ids.push_back(m.id);
  return ids;
}
// An id that is no open window, as raw close and send events may carry without lying.
long NoWindow(Bytes& in, AddinHarness& h) {
  const std::vector<long> open = h.Windows();
  // The number of draws is limited because the same byte values could go on naming open windows;
  // after four misses the fixed id is given.
  for (int tries = 0; tries < 4; ++tries) {
    const long id = kUnknownIds[in.Next() % std::size(kUnknownIds)];
    bool isOpen = false;
    for (long w : open) isOpen |= w == id;
    if (!isOpen) return id;
  }
  return 4243;
}

// Makes 0 to 5 lowercase letters: the bytes 2, 0, 27 give "ab". An input that has run out gives an
// empty text.
std::u16string Text(Bytes& in) {
  std::u16string text;
  for (int n = in.Next() % 6; n > 0; --n) text += static_cast<char16_t>(u'a' + in.Next() % 26);
  return text;
}

HWND Focus(Bytes& in, AddinHarness& h) {
  switch (in.Next() % 4) {
    case 0:
      return h.Host().ListView();
    case 1:
      return h.Host().MainWindow();
    case 2:
      return h.Host().TreeView();
    default: {
      const std::vector<long> open = h.Windows();
      // Window ids are window handles held as integers, so one is widened through INT_PTR before
      // the cast to a pointer type. With no window open the focus is null, and no further byte is
      // read.
      return open.empty() ? nullptr
                          : reinterpret_cast<HWND>(static_cast<INT_PTR>(open[in.Next() % open.size()]));
    }
  }
}

void RaiseDatabaseChange(Bytes& in, AddinHarness& h) {
  static constexpr long kCodes[] = {
      oeapi::dtMessageAdded,  oeapi::dtMessageDeleted, oeapi::dtMessageChanged, oeapi::dtMessageStateChanged,
      oeapi::dtFolderCreated, oeapi::dtFolderDeleted,  oeapi::dtFolderRenamed,  oeapi::dtFolderMoved};
  const long code = kCodes[in.Next() % std::size(kCodes)];
  // Rests on the message codes being numbered below dtFolderCreated. It decides whether the object
  // id is drawn from the messages or from the folders.
  const bool message = code < oeapi::dtFolderCreated;
  const long folder = Pick(in, FolderIds(h));
  const long object = message ? Pick(in, MessageIds(h)) : Pick(in, FolderIds(h));
  const long newParent = Pick(in, FolderIds(h));
  // Removals of what is there would be lies the invariants take for harm; of unknown ids they are not.
  if (code == oeapi::dtMessageDeleted && h.Sim().GetStore().FindMessage(static_cast<int>(object))) return;
  if (code == oeapi::dtFolderDeleted && h.Sim().GetStore().FindFolder(static_cast<int>(folder))) return;
  h.RaiseEvent(false, dispid::OEAPIObj::OnDatabaseChange, {code, folder, object, newParent});
}

void RaiseOther(Bytes& in, AddinHarness& h) {
  switch (in.Next() % 7) {
    case 0:
      // The first argument goes with the source of the event: true for the folder manager's, false
      // for those of OEAPIObj. The elements of a braced list are evaluated left to right, so the
      // folder's bytes are always read before the message's.
      h.RaiseEvent(true, dispid::OEFolderManager::OnNewMessage,
                   {Pick(in, FolderIds(h)), Pick(in, MessageIds(h))});
      break;
    case 1:
      h.RaiseEvent(false, dispid::OEAPIObj::OnMessageSelectionChanged, {});
      break;
    case 2:
      h.RaiseEvent(false, dispid::OEAPIObj::OnCurrentMessageChanged, {Pick(in, MessageIds(h))});
      break;
    case 3:
      h.RaiseEvent(false, dispid::OEAPIObj::OnNewMsgWnd, {NoWindow(in, h)});
      break;
    case 4:
      h.RaiseEvent(false, dispid::OEAPIObj::OnMsgWndClosed, {NoWindow(in, h), 0});
      break;
    case 5:
      h.RaiseEvent(false, dispid::OEAPIObj::OnSendButtonMsgWndClicked, {NoWindow(in, h)});
      break;
    default:
      h.RaiseEvent(false, dispid::OEAPIObj::OnFolderSelectionChanged, {Pick(in, FolderIds(h))});
      break;
  }
}

void Act(Bytes& in, AddinHarness& h) {
  static constexpr UINT kKeys[] = {'S', 'N', VK_RETURN, VK_DELETE, VK_ESCAPE, VK_F5};
  switch (in.Next() % 20) {
    case 0:
      h.SelectFolder(static_cast<int>(Pick(in, FolderIds(h))));
      break;
    case 1: {
      std::vector<int> ids;
      // One snapshot of the list serves up to two picks, so the same id can come twice and an
      // unknown one can stand beside a listed one.
      const std::vector<int> listed = ListedIds(h);
      for (int n = in.Next() % 3; n > 0; --n) ids.push_back(static_cast<int>(Pick(in, listed)));
      h.SelectMessages(ids);
      break;
    }
    case 2:
      h.Command(Via::Menu);
      break;
    case 3:
      h.Command(Via::Button);
      break;
    case 4:
      h.Command(Via::Key);
      break;
    case 5:
      h.Open(static_cast<int>(Pick(in, MessageIds(h))));
      break;
    case 6:
      h.Compose();
      break;
    case 7: {
      const long window = Pick(in, h.Windows());
      // Read into a local before the call because the evaluation order of function arguments is
      // unspecified: with two readers of the input in one call, the same bytes could mean
      // different steps under different compilers. The folder actions below do likewise.
      const std::u16string subject = Text(in);
      h.Edit(window, subject, Text(in));
      break;
    }
    case 8:
      h.Send(Pick(in, h.Windows()));
      break;
    case 9:
      h.Close(Pick(in, h.Windows()));
      break;
    case 10:
      h.Receive(static_cast<int>(Pick(in, FolderIds(h))));
      break;
    case 11:
      h.DeleteMessage(static_cast<int>(Pick(in, MessageIds(h))));
      break;
    case 12: {
      const int parent = static_cast<int>(Pick(in, FolderIds(h)));
      h.CreateFolder(parent, Text(in));
      break;
    }
    case 13: {
      const int folder = static_cast<int>(Pick(in, FolderIds(h)));
      h.RenameFolder(folder, Text(in));
      break;
    }
    case 14: {
      const int folder = static_cast<int>(Pick(in, FolderIds(h)));
      h.MoveFolder(folder, static_cast<int>(Pick(in, FolderIds(h))));
      break;
    }
    case 15:
      h.DeleteFolder(static_cast<int>(Pick(in, FolderIds(h))));
      break;
    case 16:
      // One byte covers 0 to 1275 in steps of 5.
      h.Run(in.Next() * 5u);
      break;
    case 17: {
      const HWND focus = Focus(in, h);
      const UINT vk = kKeys[in.Next() % std::size(kKeys)];
      const uint8_t modifiers = in.Next();
      // Bits 0 to 2 are separate flags and bits 3 and 4 form a number from 0 to 3: 0x1A sets only
      // the second flag and gives 3.
      h.Key(focus, vk, modifiers & 1, modifiers & 2, modifiers & 4, (modifiers >> 3) % 4);
      break;
    }
    case 18:
      RaiseDatabaseChange(in, h);
      break;
    default:
      RaiseOther(in, h);
      break;
  }
}

[[noreturn]] void Fail(const AddinHarness& h) {
  std::fprintf(stderr, "steps:\n");
  for (const std::string& step : h.History()) std::fprintf(stderr, "  %s\n", step.c_str());
  std::fprintf(stderr, "problems:\n");
  for (const std::string& problem : h.Problems()) std::fprintf(stderr, "  %s\n", problem.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  qp::harness::HarnessOptions options;
  // The about box reads the program's version resource, the whole file: far too slow for every input.
  options.firstStart = false;
  AddinHarness h(options);
  h.Start();
  if (!h.Problems().empty()) Fail(h);
  // An empty input skips the loop but still goes through Start and Stop.
  for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
    Act(in, h);
    if (!h.Problems().empty()) Fail(h);
  }
  h.Stop();
  // Stopping can raise problems of its own, after the loop's last check.
  if (!h.Problems().empty()) Fail(h);
  return 0;
}
