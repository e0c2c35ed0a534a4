// What the object model's classes share: reading OEAPI's out arguments and raising events guarded, with
// exceptions of the handlers going to the add-in module's error report.
#pragma once

#include <winapi.h>

#include <string>
#include <utility>

#include "qp/com/strings.h"
#include "qp/com/unique.h"
#include "vcl/Events.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"

namespace zeb::model {

// The text a call leaves in its BSTR out argument (empty when it leaves none).
template <class Call>
std::u16string TextOf(Call&& call) {
  qp::com::UniqueBstr text;
  std::forward<Call>(call)(text.put());
  return qp::com::BstrToU16(text.get());
}

// The number a call leaves in its LONG out argument (0 when it leaves none).
template <class Call>
LONG LongOf(Call&& call) {
  LONG value = 0;
  std::forward<Call>(call)(&value);
  return value;
}

inline TzebOECOMAddInModule* ModuleOf(const TzebOEApplication* app) noexcept {
  return app ? app->Module() : nullptr;
}

// Calls the event when assigned; a vcl::Exception of the handler goes to the module's DoError, anything
// else passes on.
template <class Event, class... Args>
void RaiseGuarded(const TzebOEApplication* app, const Event& event, Args&&... args) {
  vcl::FireEvent(
      event,
      [app](vcl::Exception& e) {
        if (TzebOECOMAddInModule* module = ModuleOf(app)) module->DoError(e);
      },
      std::forward<Args>(args)...);
}

}  // namespace zeb::model
