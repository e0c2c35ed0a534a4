// COM identity comparison.
#include "qp/com/com_ptr.h"

namespace qp::com {

// Compares the IUnknown each pointer answers to QueryInterface, since one object's interfaces may
// have different addresses.
bool SameObject(IUnknown* a, IUnknown* b) noexcept {
  // Two nulls count as the same; a single null matches nothing.
  if (!a || !b) return a == b;
  ComPtr<IUnknown> left;
  ComPtr<IUnknown> right;
  if (FAILED(a->QueryInterface(__uuidof(IUnknown), left.put_void()))) return false;
  if (FAILED(b->QueryInterface(__uuidof(IUnknown), right.put_void()))) return false;
  return left == right;
}

}  // namespace qp::com
